#pragma once

#include <functional>

#include <QString>

#include "update/UpdatePrompt.h"

namespace gx {

// Installs a release archive (tar.gz of the program's folder) beside the
// running program: unpacked into "<folder>.new", then the folders are
// swapped (the old one kept as "<folder>.old") and the new program started.
class ArchiveInstaller final : public UpdateInstaller
{
public:
    // `restart` starts the program at the given path and ends this one.
    ArchiveInstaller(QString programFolder, QString programName,
                     std::function<void(const QString &)> restart);
    Result<Done> install(const QString &verifiedArchive) override;

private:
    QString m_folder;
    QString m_programName;
    std::function<void(const QString &)> m_restart;
};

} // namespace gx
