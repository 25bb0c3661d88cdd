#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace gx {

// Must run before the application object exists.
void registerAppScheme();

// Serves the pages under gantrex://localhost/ from the embedded resources (or,
// in test builds, from a folder), with the page policy in every HTML page.
class AppSchemeHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSchemeHandler)

public:
    AppSchemeHandler(QString root, QString contentSecurityPolicy, QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_root;
    QString m_policy;
};

} // namespace gx
