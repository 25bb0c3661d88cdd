#pragma once

#include <QFile>
#include <QWebEnginePage>

#include "app/UrlOpener.h"

namespace gx {

// The main window's page: keeps itself on the program's own pages, never
// opens a second window, and hands safe outside links to the browser.
class GuardedPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GuardedPage)

public:
    GuardedPage(QWebEngineProfile *profile, UrlOpener opener, bool devPageServer, QObject *parent = nullptr);

    // Test builds only: the page's console lines go to this file.
    void setConsoleLog(const QString &path);
    // Test builds only: one more origin the page may go to, so tests can show
    // a page the program does not serve in the main window.
    void setExtraAllowedOrigin(const QUrl &origin);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceId) override;

private:
    UrlOpener m_opener;
    bool m_devPageServer;
    QUrl m_extraAllowedOrigin;
    QFile m_consoleLog;
};

} // namespace gx
