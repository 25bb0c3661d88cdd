#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "app/CommandTable.h"

class QWebEnginePage;

namespace gx {

// The object the page reaches through the web channel. Every call is checked
// here, on the UI thread, before any command code runs: the caller must be
// the page of the main window, showing a page the program serves, and the
// name must be one of the commands. The command then runs on a worker.
class CommandBridge final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandBridge)

public:
    CommandBridge(QWebEnginePage *mainPage, CommandTable commands, bool devPageServer,
                  QObject *parent = nullptr);
    ~CommandBridge() override;

    Q_INVOKABLE void invoke(int callId, const QString &name, const QJsonValue &arguments);

    // Waits for commands that are still running (used when the program
    // stops); false when some are still running after `msecs`.
    bool waitForCommands(int msecs);

signals:
    void settled(int callId, bool ok, const QVariant &value);

private:
    bool callerMayUseCommands() const;

    QPointer<QWebEnginePage> m_mainPage;
    CommandTable m_commands;
    bool m_devPageServer;
    QThreadPool m_workers;
};

} // namespace gx
