#include "http/cors.h"

namespace gx::http {

bool Cors::allowed(std::string_view origin) const
{
    if (origin.empty())
        return false;
    for (const auto &o : m_allowed)
        if (o == origin)
            return true;
    return false;
}

void Cors::preflight(const Request &request, Response &response) const
{
    auto origin = request.header("origin");
    if (!allowed(origin)) {
        response.status = 403;
        return;
    }
    response.status = 204;
    response.set("Access-Control-Allow-Origin", std::string(origin));
    response.set("Vary", "Origin");
    response.set("Access-Control-Allow-Methods", "GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS");
    response.set("Access-Control-Allow-Headers",
                 "apikey, authorization, content-type, prefer, x-region, x-upsert, x-client-info, "
                 "x-supabase-api-version, accept-profile, content-profile, range, cache-control, accept, "
                 "x-metadata");
    response.set("Access-Control-Max-Age", "600");
}

void Cors::decorate(const Request &request, Response &response) const
{
    auto origin = request.header("origin");
    if (!allowed(origin))
        return;
    response.set("Access-Control-Allow-Origin", std::string(origin));
    response.set("Vary", "Origin");
    response.set("Access-Control-Expose-Headers",
                 "Content-Range, Content-Profile, Preference-Applied, Content-Location, Location, "
                 "x-sb-error-code, x-supabase-api-version, sb-error-code");
}

} // namespace gx::http
