#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace gx {

namespace {

constexpr int handOverWaitMs = 5000;
constexpr int connectWaitMs = 200;
constexpr int retryPauseMs = 50;

} // namespace

SingleInstance::SingleInstance(const QString &applicationId, const QString &folder, QObject *parent)
    : QObject(parent)
{
    const QString place =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    if (!place.isEmpty()) {
        m_lockPath = QDir(place).filePath(applicationId + QStringLiteral(".lock"));
        m_socketPath = QDir(place).filePath(applicationId + QStringLiteral(".socket"));
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            // What the second copy says is not used: any connection means "come forward".
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit secondStart();
        }
    });
}

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Start SingleInstance::claim()
{
    // Without a runtime folder there is nothing to hold; starting beats refusing.
    if (m_lockPath.isEmpty())
        return Start::First;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (takeLock())
            return Start::First;
        // The holder may be a copy started a moment ago that is not listening yet.
        if (tellRunningCopy())
            return Start::HandedOver;
        if (waited.elapsed() > handOverWaitMs)
            return Start::NoAnswer;
        QThread::msleep(retryPauseMs);
    }
}

void SingleInstance::listen()
{
    if (m_lockPath.isEmpty() || m_server.isListening())
        return;
    // Only the lock holder gets here, so a socket left behind is stale.
    QLocalServer::removeServer(m_socketPath);
    m_server.listen(m_socketPath);
}

#ifdef Q_OS_UNIX

bool SingleInstance::tellRunningCopy()
{
    // Plain POSIX: this runs before the application object exists.
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address = {};
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool told = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 &&
                      ::send(fd, "show\n", 5, MSG_NOSIGNAL) == 5; // the copy may already have hung up
    ::close(fd);
    return told;
}

#else

bool SingleInstance::tellRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectWaitMs))
        return false;
    socket.write("show\n");
    socket.waitForBytesWritten(connectWaitMs);
    socket.disconnectFromServer();
    return true;
}

#endif

#ifdef Q_OS_UNIX

bool SingleInstance::takeLock()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_lockPath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    // The lock is what counts; the number only helps an update see its new copy.
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    m_lockFd = fd;
    return true;
}

void SingleInstance::release()
{
    m_server.close();
    if (m_lockFd < 0)
        return;
    [[maybe_unused]] const int emptied = ::ftruncate(m_lockFd, 0);
    ::close(m_lockFd); // closing drops the lock
    m_lockFd = -1;
}

#else

bool SingleInstance::takeLock()
{
    if (!m_lockFile) {
        m_lockFile = std::make_unique<QLockFile>(m_lockPath);
        // Only a holder that is gone is stale, never one that has run for long.
        m_lockFile->setStaleLockTime(0);
    }
    return m_lockFile->isLocked() || m_lockFile->tryLock(0);
}

void SingleInstance::release()
{
    m_server.close();
    if (m_lockFile)
        m_lockFile->unlock();
}

#endif

qint64 SingleInstance::holder() const
{
    if (m_lockPath.isEmpty())
        return 0;
    QFile file(m_lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

} // namespace gx
