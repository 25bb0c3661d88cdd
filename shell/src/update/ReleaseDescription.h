#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "app/Result.h"

namespace gx {

// latest.json on the update server, reduced to this platform's entry.
struct ReleaseDescription
{
    QString version;
    QString notes;
    QString publishedAt;
    QUrl url;
    QString signature;

    static Result<ReleaseDescription> parse(const QByteArray &json, const QString &platform);
};

// This program's entry in `platforms`.
QString currentUpdatePlatform();

} // namespace gx
