#include "functions/unsubscribe.h"

#include "common/text.h"
#include "db/pool.h"
#include "http/api_error.h"
#include "rest/query_parser.h"

#include <boost/json.hpp>

namespace gx::functions {
namespace {

namespace json = boost::json;

// The token of a POST: the JSON body's `t`, or for a one-click unsubscribe
// the query's.
std::string postedToken(const http::Request &request)
{
    auto type = text::bareMediaType(request.header("content-type"));
    if (type == "application/json") {
        boost::system::error_code ec;
        auto body = json::parse(request.body, ec);
        if (ec || !body.is_object())
            return {};
        const auto *t = body.as_object().if_contains("t");
        return t && t->is_string() ? std::string(t->as_string()) : std::string();
    }
    if (type == "application/x-www-form-urlencoded" &&
        rest::queryParameter(request.body, "List-Unsubscribe") == "One-Click")
        return rest::queryParameter(request.query, "t");
    return {};
}

} // namespace

void unsubscribe(Services &services, const Identity &, const http::Request &request, http::Response &response)
{
    auto fail = [&](const http::ApiError &error) {
        http::writeError(response, http::Service::Function, error, request);
    };
    bool look = request.method == "GET";
    if (!look && request.method != "POST")
        return fail(http::ApiError(405, "405", "Open the link, or send it with POST."));
    std::string token = look ? rest::queryParameter(request.query, "t") : postedToken(request);
    if (token.empty() || token.size() > 100)
        return fail(http::ApiError(400, "22023", "Send the link's token as t."));

    auto lease = services.pool.acquire();
    if (!lease)
        return fail(http::noConnection(http::Service::Function, services.pool));
    // The link is the only proof asked for: the database checks its keyed
    // hash as the backend's own role.
    db::Settings settings;
    settings.access = look ? db::Access::ReadOnly : db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = request.method;
    settings.path = request.path;
    db::Transaction tx(**lease);
    auto ran =
        tx.run(settings, look ? "select app.unsubscribe_look($1)::text" : "select app.unsubscribe($1)::text",
               {token}, true);
    if (auto *err = std::get_if<db::DbError>(&ran))
        return fail(http::databaseError(http::Service::Function, *err));
    const auto &result = std::get<db::Result>(ran);
    if (PQntuples(result.get()) != 1 || PQgetisnull(result.get(), 0, 0))
        return fail(http::ApiError(404, "P0002", "This link is not valid or has expired."));
    response.json(200, PQgetvalue(result.get(), 0, 0));
}

} // namespace gx::functions
