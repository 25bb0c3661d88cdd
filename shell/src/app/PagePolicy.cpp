#include "app/PagePolicy.h"

#include <QRegularExpression>

namespace gx {

QString pagePolicyFor(const QString &backendOrigin)
{
    return QStringLiteral("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                          "img-src 'self' data: blob: %1; font-src 'self'; connect-src 'self' %1; "
                          "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'self'")
        .arg(backendOrigin);
}

QByteArray htmlWithPolicy(const QByteArray &html, const QString &contentSecurityPolicy)
{
    const QByteArray tag = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                           contentSecurityPolicy.toHtmlEscaped().toUtf8() + "\">";
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Latin-1 keeps one character per byte, so the match offset is a byte offset.
    const QRegularExpressionMatch match = head.match(QString::fromLatin1(html));
    if (!match.hasMatch())
        return tag + html;
    QByteArray out = html;
    out.insert(match.capturedEnd(), tag);
    return out;
}

} // namespace gx
