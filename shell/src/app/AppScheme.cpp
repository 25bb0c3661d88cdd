#include "app/AppScheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/NavigationRules.h"
#include "app/PagePolicy.h"

namespace gx {

namespace {

QByteArray mimeTypeFor(const QString &path)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html"},
        {QStringLiteral("js"), "text/javascript"},
        {QStringLiteral("mjs"), "text/javascript"},
        {QStringLiteral("css"), "text/css"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("ttf"), "font/ttf"},
        {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("webmanifest"), "application/manifest+json"},
        {QStringLiteral("map"), "application/json"},
    };
    return types.value(QFileInfo(path).suffix().toLower(), "application/octet-stream");
}

} // namespace

void registerAppScheme()
{
    QWebEngineUrlScheme scheme(appScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

AppSchemeHandler::AppSchemeHandler(QString root, QString contentSecurityPolicy, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_root(std::move(root)), m_policy(std::move(contentSecurityPolicy))
{
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(appHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // cleanPath on an absolute path never climbs above "/", so the file stays under the root.
    QString path = QDir::cleanPath(QLatin1Char('/') + url.path());
    if (path == QLatin1String("/"))
        path = QStringLiteral("/index.html");
    QFile file(m_root + path);
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QByteArray body = file.readAll();
    const QByteArray type = mimeTypeFor(path);
    if (type == "text/html")
        body = htmlWithPolicy(body, m_policy);
    auto *reply = new QBuffer;
    reply->setData(body);
    connect(job, &QObject::destroyed, reply, &QObject::deleteLater);
    job->reply(type, reply);
}

} // namespace gx
