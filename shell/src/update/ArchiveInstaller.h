#pragma once

#include <atomic>
#include <functional>

#include <QString>

#include "update/UpdatePrompt.h"

namespace gx {

// How the running program steps aside for its new copy: the one-copy lock is
// let go so the new copy can take it, and taken back if it never does.
struct ProgramHandover
{
    std::function<void()> letGo;
    std::function<void()> takeBack;
    // The process that holds the one-copy lock now (0 when none).
    std::function<qint64()> holder;
    // Ends this program once the new copy runs.
    std::function<void()> end;
};

// Installs a release archive (tar.gz of the program's folder) in place of the
// program's folder, which must carry the folder marker: a folder without it
// is not the program's own (a build folder, /usr/bin) and is never touched.
// The release is unpacked into "<folder>.new", the folders are swapped with
// the old one kept as "<folder>.old", and the new program is started. Only
// when it has taken the one-copy lock does this program end; otherwise the
// new copy is stopped and the old folder put back.
class ArchiveInstaller final : public UpdateInstaller
{
public:
    static constexpr const char *markerName = "gantrex-folder.txt";

    // `rename` moves a folder (tests make it refuse); empty means the real one.
    ArchiveInstaller(QString programFolder, QString programName, ProgramHandover handover,
                     int startLimitMs = 30'000,
                     std::function<bool(const QString &from, const QString &to)> rename = {});
    Result<Done> install(const QString &verifiedArchive) override;
    void startNewCopy(std::function<void(Result<Done>)> done) override;
    bool folderIntact() const override { return m_folderIntact.load(); }

private:
    Result<Done> unpack(const QString &archive, const QString &staging);
    Result<Done> putOldFolderBack(const QString &why);

    QString m_folder;
    QString m_programName;
    ProgramHandover m_handover;
    int m_startLimitMs;
    std::function<bool(const QString &, const QString &)> m_rename;
    std::atomic<bool> m_folderIntact{true};
};

} // namespace gx
