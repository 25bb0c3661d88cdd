#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace gx {

namespace {

constexpr int handOverWaitMs = 1000;

QString currentUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name;
}

} // namespace

QString singleInstanceName(const QString &userName, const QString &applicationId)
{
    const QByteArray digest = QCryptographicHash::hash(
        (userName + QLatin1Char('\n') + applicationId).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("gantrex-") + QString::fromLatin1(digest.toHex().left(24));
}

SingleInstance::SingleInstance(const QString &applicationId, QObject *parent)
    : QObject(parent), m_name(singleInstanceName(currentUserName(), applicationId))
{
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

bool SingleInstance::handOverToRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(handOverWaitMs))
        return false;
    socket.write("show\n");
    socket.waitForBytesWritten(handOverWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    if (m_server.listen(m_name))
        return true;
    // A copy that crashed leaves its socket behind; nobody answered on it.
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

} // namespace gx

namespace gx {

void SingleInstance::stopListening()
{
    m_server.close();
}

} // namespace gx
