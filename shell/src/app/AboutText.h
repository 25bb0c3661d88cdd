#pragma once

#include <QString>

namespace gx {

struct AboutFacts
{
    QString productName;
    QString version;
    QString applicationId;
    QString contentSecurityPolicy;
};

// The backend host named by the policy's connect-src, or the "no database" text.
QString databaseHost(const QString &contentSecurityPolicy);

// The eight lines of the About box.
QString aboutText(const AboutFacts &facts);

} // namespace gx
