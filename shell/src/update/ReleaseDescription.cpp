/*
 * Turns the release JSON into a flat record for one platform, or into a failure with a readable
 * reason. Version, address and signature are required, while notes and date may stay empty.
 */
#include "update/ReleaseDescription.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace gx {

QString currentUpdatePlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows-x86_64");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("darwin-x86_64");
#else
    return QStringLiteral("linux-x86_64");
#endif
}

Result<ReleaseDescription> ReleaseDescription::parse(const QByteArray &json, const QString &platform)
{
    const auto refuse = [](const QString &why) { return Result<ReleaseDescription>::failure(why); };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("the release description is not a JSON object"));
    const QJsonObject root = document.object();
    ReleaseDescription release;
    // toString() gives an empty string for a missing value and for one of another type, so a
    // version written as a number is refused as well.
    release.version = root.value(QLatin1String("version")).toString();
    if (release.version.isEmpty())
        return refuse(QStringLiteral("the release description has no version"));
    release.notes = root.value(QLatin1String("notes")).toString();
    release.publishedAt = root.value(QLatin1String("pub_date")).toString();
    // Each missing step in this chain yields an empty object, so an absent platform ends in the
    // single check below.
    const QJsonObject entry = root.value(QLatin1String("platforms")).toObject().value(platform).toObject();
    release.url = QUrl(entry.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    release.signature = entry.value(QLatin1String("signature")).toString();
    // A relative address is one without a scheme. Which schemes may be used is decided later by
    // UpdateLoop::addressAllowed(), and the signature is not decoded here.
    if (!release.url.isValid() || release.url.isRelative() || release.signature.isEmpty())
        return refuse(QStringLiteral("the release description has no download for ") + platform);
    return Result<ReleaseDescription>::success(release);
}

} // namespace gx
