#include "update/ArchiveInstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace gx {

namespace {

constexpr int unpackTimeoutMs = 120'000;

} // namespace

ArchiveInstaller::ArchiveInstaller(QString programFolder, QString programName,
                                   std::function<void(const QString &)> restart)
    : m_folder(QDir::cleanPath(programFolder)), m_programName(std::move(programName)),
      m_restart(std::move(restart))
{
}

Result<Done> ArchiveInstaller::install(const QString &verifiedArchive)
{
    const QString staging = m_folder + QStringLiteral(".new");
    const QString previous = m_folder + QStringLiteral(".old");
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return Result<Done>::failure(QStringLiteral("the folder ") + staging +
                                     QStringLiteral(" could not be made"));

    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), verifiedArchive, QStringLiteral("-C"), staging,
                                      QStringLiteral("--no-same-owner")});
    if (!tar.waitForFinished(unpackTimeoutMs) || tar.exitStatus() != QProcess::NormalExit ||
        tar.exitCode() != 0) {
        QDir(staging).removeRecursively();
        return Result<Done>::failure(QStringLiteral("the update could not be unpacked"));
    }
    const QFileInfo program(staging + QLatin1Char('/') + m_programName);
    if (!program.isFile() || !program.isExecutable()) {
        QDir(staging).removeRecursively();
        return Result<Done>::failure(QStringLiteral("the update holds no program"));
    }

    QDir(previous).removeRecursively();
    if (!QDir().rename(m_folder, previous)) {
        QDir(staging).removeRecursively();
        return Result<Done>::failure(QStringLiteral("the program folder could not be moved aside"));
    }
    if (!QDir().rename(staging, m_folder)) {
        QDir().rename(previous, m_folder);
        QDir(staging).removeRecursively();
        return Result<Done>::failure(QStringLiteral("the new program could not be put in place"));
    }
    m_restart(m_folder + QLatin1Char('/') + m_programName);
    return Result<Done>::success({});
}

} // namespace gx
