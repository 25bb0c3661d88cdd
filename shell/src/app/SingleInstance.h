#pragma once

#include <memory>

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLockFile;

namespace gx {

// One copy per logon. The first copy holds a lock file in the user's runtime
// folder (a folder only this user can enter, so nobody else can hold or fake
// it) and listens on a socket beside it; a later copy tells it to come
// forward and ends. The lock belongs to the process, so a copy that crashed
// never blocks the next start.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    enum class Start
    {
        First,      // this copy runs
        HandedOver, // another copy runs and was told to come forward
        NoAnswer    // another copy holds the lock but never answered
    };

    // `folder` empty means the user's runtime folder.
    explicit SingleInstance(const QString &applicationId, const QString &folder = QString(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Safe before the application object exists, so a second start hands
    // over without first setting up a whole GUI.
    Start claim();
    // Starts answering later starts; needs the application object.
    void listen();
    // Lets another copy become the first one (an update starting the new program).
    void release();
    // The process id written by the copy that holds the lock now; 0 when none.
    qint64 holder() const;

signals:
    void secondStart();

private:
    bool takeLock();
    bool tellRunningCopy();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    std::unique_ptr<QLockFile> m_lockFile;
    QLocalServer m_server;
};

} // namespace gx
