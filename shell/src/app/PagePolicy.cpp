#include "app/PagePolicy.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

namespace gx {

namespace {

QStringList inlineScriptHashes(const QByteArray &html)
{
    static const QRegularExpression inlineScript(
        QStringLiteral("<script(?![^>]*\\bsrc\\s*=)[^>]*>(.*?)</script>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QStringList hashes;
    const QString text = QString::fromUtf8(html);
    for (const QRegularExpressionMatch &match : inlineScript.globalMatch(text)) {
        const QByteArray body = match.captured(1).toUtf8();
        if (body.trimmed().isEmpty())
            continue;
        hashes << QStringLiteral("'sha256-%1'")
                      .arg(QString::fromLatin1(
                          QCryptographicHash::hash(body, QCryptographicHash::Sha256).toBase64()));
    }
    return hashes;
}

QString withScriptHashes(const QString &policy, const QStringList &hashes)
{
    if (hashes.isEmpty())
        return policy;
    QStringList directives = policy.split(QLatin1Char(';'));
    for (QString &directive : directives) {
        if (directive.trimmed().startsWith(QLatin1String("script-src ")))
            directive = directive.trimmed().prepend(QLatin1Char(' ')) + QLatin1Char(' ') +
                        hashes.join(QLatin1Char(' '));
    }
    return directives.join(QLatin1Char(';'));
}

} // namespace

QByteArray htmlWithPolicy(const QByteArray &html, const QString &contentSecurityPolicy)
{
    const QString policy = withScriptHashes(contentSecurityPolicy, inlineScriptHashes(html));
    const QByteArray tag =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy.toHtmlEscaped().toUtf8() + "\">";
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(QString::fromLatin1(html));
    if (!match.hasMatch())
        return tag + html;
    QByteArray out = html;
    out.insert(match.capturedEnd(), tag);
    return out;
}

} // namespace gx
