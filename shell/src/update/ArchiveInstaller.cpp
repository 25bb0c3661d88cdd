/*
 * Swaps the program's folder for a freshly unpacked release and then hands over to the copy
 * started from it. install() runs first: it unpacks beside the folder, checks the result and
 * exchanges the folders with two renames, leaving the old one under ".old". startNewCopy() relies
 * on that exchange: it launches the new program and polls for it to become the lock holder. If
 * that fails, putOldFolderBack() undoes the exchange from ".old". m_folderIntact is shared by
 * these steps and turns false when an undo fails.
 */
#include "update/ArchiveInstaller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "app/Stopping.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace gx {

namespace {

constexpr int unpackLimitMs = 120'000;
constexpr int unpackPollMs = 100;
constexpr int startPollMs = 100;

bool renameFolder(const QString &from, const QString &to)
{
    return QDir().rename(from, to);
}

// Whether the process still runs (a zombie nobody reaped yet does not).
bool processRunning(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still answers it,
    // hence the look at /proc below.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold ")" or spaces, so the last ")" is
    // the one to search for. In "42 (a) b) Z 1" it is at index 8, and the state letter is at 10.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
#else
    return pid > 0;
#endif
}

void stopProcess(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Zero and negative pids address whole process groups; 0 would kill this program's own group.
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
#else
    Q_UNUSED(pid);
#endif
}

} // namespace

// cleanPath drops a trailing slash, which the sibling names depend on: "/opt/app/" + ".new" would
// lie inside the folder being moved, "/opt/app.new" lies beside it.
ArchiveInstaller::ArchiveInstaller(QString programFolder, QString programName, ProgramHandover handover,
                                   int startLimitMs,
                                   std::function<bool(const QString &, const QString &)> rename)
    : m_folder(QDir::cleanPath(programFolder)), m_programName(std::move(programName)),
      m_handover(std::move(handover)), m_startLimitMs(startLimitMs),
      m_rename(rename ? std::move(rename) : renameFolder)
{
}

Result<Done> ArchiveInstaller::unpack(const QString &archive, const QString &staging)
{
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), staging,
                                      QStringLiteral("--no-same-owner")});
    if (!tar.waitForStarted())
        return Result<Done>::failure(QStringLiteral("the update could not be unpacked: tar did not start"));
    QElapsedTimer waited;
    waited.start();
    // Waits in slices of 100 ms instead of once for the whole limit, so that a shutdown is noticed
    // soon after it begins.
    while (!tar.waitForFinished(unpackPollMs)) {
        if (isStopping() || waited.elapsed() > unpackLimitMs) {
            tar.kill();
            // tar must be gone before the caller removes the staging folder, or it could still
            // write into it.
            tar.waitForFinished();
            return Result<Done>::failure(QStringLiteral("unpacking the update was stopped"));
        }
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return Result<Done>::failure(QStringLiteral("the update could not be unpacked"));
    return Result<Done>::success({});
}

Result<Done> ArchiveInstaller::install(const QString &verifiedArchive)
{
    m_folderIntact = true;
    if (!QFileInfo(m_folder + QLatin1Char('/') + QLatin1String(markerName)).isFile())
        return Result<Done>::failure(QStringLiteral("the folder ") + m_folder +
                                     QStringLiteral(" is not the app's own folder, so it is not replaced"));
    const QString staging = m_folder + QStringLiteral(".new");
    const QString previous = m_folder + QStringLiteral(".old");
    // Leftovers of an interrupted attempt would otherwise mix with the new files.
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return Result<Done>::failure(QStringLiteral("the folder ") + staging +
                                     QStringLiteral(" could not be made"));
    const auto giveUp = [&staging](const QString &why) {
        QDir(staging).removeRecursively();
        return Result<Done>::failure(why);
    };

    const Result<Done> unpacked = unpack(verifiedArchive, staging);
    if (!unpacked.ok())
        return giveUp(unpacked.error());
    // Checked while the old folder is still in place. The marker is required here too, because the
    // next install() refuses a folder without it.
    const QFileInfo program(staging + QLatin1Char('/') + m_programName);
    if (!program.isFile() || !program.isExecutable() ||
        !QFileInfo(staging + QLatin1Char('/') + QLatin1String(markerName)).isFile())
        return giveUp(QStringLiteral("the update holds no program"));

    // The previous backup goes only once the new release has passed its checks; it has to go, as
    // the rename needs a free name.
    QDir(previous).removeRecursively();
    if (!m_rename(m_folder, previous))
        return giveUp(QStringLiteral("the program folder could not be moved aside"));
    if (!m_rename(staging, m_folder)) {
        // Between the two renames no folder has the program's name. If this undo works, the
        // attempt leaves things as they were; if not, the old program stays under ".old" and the
        // flag tells the caller.
        if (!m_rename(previous, m_folder))
            m_folderIntact = false;
        return giveUp(QStringLiteral("the new program could not be put in place"));
    }
    return Result<Done>::success({});
}

// Moves the new folder to ".failed" to free the name, then renames ".old" back; the second rename
// is tried only if the first worked. The lock is taken back in either case, since this program
// keeps running, and the result is a failure carrying `why`.
Result<Done> ArchiveInstaller::putOldFolderBack(const QString &why)
{
    const QString failed = m_folder + QStringLiteral(".failed");
    const QString previous = m_folder + QStringLiteral(".old");
    QDir(failed).removeRecursively();
    if (!m_rename(m_folder, failed) || !m_rename(previous, m_folder))
        m_folderIntact = false;
    else
        QDir(failed).removeRecursively();
    m_handover.takeBack();
    return Result<Done>::failure(why);
}

void ArchiveInstaller::startNewCopy(std::function<void(Result<Done>)> done)
{
    // Let go before the start, because the new copy has to find the lock free.
    m_handover.letGo();
    qint64 pid = 0;
    const QString program = m_folder + QLatin1Char('/') + m_programName;
    if (!QProcess::startDetached(program, {}, m_folder, &pid)) {
        done(putOldFolderBack(QStringLiteral("the new version could not be started")));
        return;
    }
    auto *timer = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    // The callback uses `this`, so the installer must outlive the wait, and the timer needs a
    // running event loop. The timer is freed with deleteLater because deleting it here would
    // destroy the lambda while it runs.
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, waited, pid, done = std::move(done)] {
        if (m_handover.holder() == pid) {
            timer->deleteLater();
            timer->stop();
            m_handover.end();
            done(Result<Done>::success({}));
            return;
        }
        // A copy that has died ends the wait at the next poll; a living one gets until
        // m_startLimitMs, about 300 polls with the default of 30,000 ms.
        const bool running = processRunning(pid);
        if (running && waited->elapsed() < m_startLimitMs)
            return;
        timer->stop();
        timer->deleteLater();
        // Stopped before its folder is moved away and the lock is taken back.
        if (running)
            stopProcess(pid);
        done(putOldFolderBack(
            QStringLiteral("the new version did not start, so the previous one was put back")));
    });
    timer->start(startPollMs);
}

} // namespace gx
