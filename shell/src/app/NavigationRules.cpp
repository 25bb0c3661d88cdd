#include "app/NavigationRules.h"

#include <QHostAddress>

namespace gx {

namespace {

constexpr int devPageServerPort = 5173;
constexpr qsizetype longestBrowserAddress = 2000;

} // namespace

bool isServedByProgram(const QUrl &url)
{
    return url.scheme() == QLatin1String(appScheme) && url.host() == QLatin1String(appHost);
}

bool isAllowedNavigation(const QUrl &url, bool devPageServer)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    // Only the program's own scheme: http(s)://localhost is whatever local
    // web server happens to run on this PC, not the program.
    if (isServedByProgram(url))
        return true;
    if (scheme == QLatin1String("about") && url.path() == QLatin1String("blank"))
        return true;
    if (devPageServer && scheme == QLatin1String("http") && url.host() == QLatin1String("localhost") &&
        url.port() == devPageServerPort)
        return true;
    return false;
}

bool opensInBrowser(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    const QString host = url.host();
    if (!host.contains(QLatin1Char('.')))
        return false;
    if (host.size() >= 10 && host.endsWith(QLatin1String(".localhost")))
        return false;
    if (!QHostAddress(host).isNull())
        return false;
    return url.toEncoded().size() <= longestBrowserAddress;
}

} // namespace gx
