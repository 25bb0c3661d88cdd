#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace gx {

// One copy per logon: the first copy listens on a local socket named from
// the user and the application identifier; a later copy tells it to come
// forward and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    explicit SingleInstance(const QString &applicationId, QObject *parent = nullptr);

    // True when another copy is running and was told to come forward.
    bool handOverToRunningCopy();
    // Starts listening; false when the socket cannot be made.
    bool listen();
    void stopListening();

signals:
    void secondStart();

private:
    QString m_name;
    QLocalServer m_server;
};

QString singleInstanceName(const QString &userName, const QString &applicationId);

} // namespace gx
