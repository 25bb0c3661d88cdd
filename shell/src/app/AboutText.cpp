#include "app/AboutText.h"

#include <QRegularExpression>
#include <QStringList>

namespace gx {

QString databaseHost(const QString &contentSecurityPolicy)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    for (const QString &directive : contentSecurityPolicy.split(QLatin1Char(';'))) {
        const QStringList words = directive.split(whiteSpace, Qt::SkipEmptyParts);
        if (words.isEmpty() || words.first() != QLatin1String("connect-src"))
            continue;
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (!words[i].startsWith(QLatin1String("https://")))
                continue;
            const QString rest = words[i].mid(8);
            return rest.left(rest.indexOf(QLatin1Char('/')));
        }
        break;
    }
    return QStringLiteral("none (this build has no database)");
}

QString aboutText(const AboutFacts &facts)
{
    const bool testBuild =
        facts.applicationId.size() > 4 && facts.applicationId.endsWith(QLatin1String(".test"));
    const QStringList lines{
        facts.productName,
        QStringLiteral("Version ") + facts.version,
        QString(),
        testBuild ? QStringLiteral("TEST app — fake data only (dev database)")
                  : QStringLiteral("Production app — your real company data"),
        QStringLiteral("Database: ") + databaseHost(facts.contentSecurityPolicy),
        QStringLiteral("App ID: ") + facts.applicationId,
        QString(),
        QStringLiteral("© 2026 Gantrex. Made in Canada for small building companies."),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace gx
