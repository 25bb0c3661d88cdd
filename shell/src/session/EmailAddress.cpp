#include "session/EmailAddress.h"

#include <QList>

namespace gx {

namespace {

bool isControl(uint c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString normalEmail(const QString &typed)
{
    return typed.trimmed().toLower();
}

bool isKeepableEmail(const QString &normal)
{
    const qsizetype bytes = normal.toUtf8().size();
    if (bytes < 3 || bytes > 254)
        return false;
    if (normal.count(QLatin1Char('@')) != 1 || normal.startsWith(QLatin1Char('@')) ||
        normal.endsWith(QLatin1Char('@')))
        return false;
    for (const uint c : normal.toUcs4()) {
        if (isControl(c) || QChar::isSpace(c))
            return false;
    }
    return true;
}

bool isKeepableRefreshToken(const QString &token)
{
    if (token.size() < 8 || token.size() > 1024)
        return false;
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '.' || u == '_' || u == '-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace gx
