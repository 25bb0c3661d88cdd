#include "services.h"

namespace gx {

db::Settings settingsOf(const Identity &who, const http::Request &request, db::Access access)
{
    db::Settings settings;
    settings.access = access;
    settings.role = who.role;
    settings.claims = who.claimsJson;
    settings.method = request.method;
    settings.path = request.path;
    if (!who.claims.sessionId.empty())
        settings.sessionId = who.claims.sessionId;
    return settings;
}

} // namespace gx
