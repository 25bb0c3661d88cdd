#include "app/GuardedPage.h"

#include <QWebEngineNewWindowRequest>

#include "app/NavigationRules.h"

namespace gx {

GuardedPage::GuardedPage(QWebEngineProfile *profile, UrlOpener opener, bool devPageServer, QObject *parent)
    : QWebEnginePage(profile, parent), m_opener(std::move(opener)), m_devPageServer(devPageServer)
{
    // Not calling openIn() leaves the request refused: no second window, ever.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (opensInBrowser(request.requestedUrl()))
            m_opener.open(request.requestedUrl());
    });
}

void GuardedPage::setConsoleLog(const QString &path)
{
    m_consoleLog.setFileName(path);
    m_consoleLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void GuardedPage::setExtraAllowedOrigin(const QUrl &origin)
{
    m_extraAllowedOrigin = origin;
}

bool GuardedPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    if (!m_extraAllowedOrigin.isEmpty() && url.scheme() == m_extraAllowedOrigin.scheme() &&
        url.host() == m_extraAllowedOrigin.host() && url.port() == m_extraAllowedOrigin.port())
        return true;
    return isAllowedNavigation(url, m_devPageServer);
}

void GuardedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                           const QString &)
{
    if (!m_consoleLog.isOpen())
        return;
    m_consoleLog.write(message.toUtf8() + '\n');
    m_consoleLog.flush();
}

} // namespace gx
