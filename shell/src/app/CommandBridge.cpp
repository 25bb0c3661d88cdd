#include "app/CommandBridge.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QWebEnginePage>

#include "app/NavigationRules.h"

namespace gx {

CommandBridge::CommandBridge(QWebEnginePage *mainPage, CommandTable commands, bool devPageServer,
                             QObject *parent)
    : QObject(parent), m_mainPage(mainPage), m_commands(std::move(commands)), m_devPageServer(devPageServer)
{
    // Save dialogs and the PDF wait block their worker, so allow a few at once.
    m_workers.setMaxThreadCount(8);
}

CommandBridge::~CommandBridge()
{
    m_workers.clear();
}

bool CommandBridge::waitForCommands(int msecs)
{
    return m_workers.waitForDone(msecs);
}

bool CommandBridge::callerMayUseCommands() const
{
    if (!m_mainPage)
        return false;
    const QUrl url = m_mainPage->url();
    if (isServedByProgram(url))
        return true;
    return m_devPageServer && url.scheme() == QLatin1String("http") &&
           url.host() == QLatin1String("localhost") && url.port() == 5173;
}

void CommandBridge::invoke(int callId, const QString &name, const QJsonValue &arguments)
{
    const auto command = m_commands.find(name);
    if (!callerMayUseCommands() || command == m_commands.end()) {
        emit settled(callId, false, QStringLiteral("The office app cannot do that here."));
        return;
    }
    const QJsonObject argumentObject = arguments.toObject();
    const QPointer<CommandBridge> self(this);
    m_workers.start([self, callId, run = command->second, argumentObject] {
        const Result<QJsonValue> result = run(argumentObject);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, callId, result] {
                if (!self)
                    return;
                if (result.ok())
                    emit self->settled(callId, true, result.value().toVariant());
                else
                    emit self->settled(callId, false, result.error());
            },
            Qt::QueuedConnection);
    });
}

} // namespace gx
