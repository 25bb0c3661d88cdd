#include "gateway/self_description.h"

#include "db/pool.h"
#include "db/transaction.h"
#include "http/api_error.h"

#include <boost/json.hpp>

namespace gx::gateway {
namespace {

namespace json = boost::json;

// Whether the office database still holds no company, asked as the
// backend's own role; an error sentence when the database cannot say.
std::variant<bool, http::ApiError> needsFirstStart(Services &services, const http::Request &request)
{
    auto lease = services.pool.acquire();
    if (!lease)
        return http::noConnection(http::Service::Auth, services.pool);
    db::Settings settings;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = request.method;
    settings.path = request.path;
    db::Transaction tx(**lease);
    auto ran = tx.run(settings, "select app.office_needs_first_start()::text", {}, true);
    if (auto *err = std::get_if<db::DbError>(&ran))
        return http::databaseError(http::Service::Auth, *err);
    const auto &result = std::get<db::Result>(ran);
    if (PQntuples(result.get()) != 1 || PQgetisnull(result.get(), 0, 0))
        return http::serverFault(http::Service::Auth, "the database did not say whether the office is new");
    return std::string_view(PQgetvalue(result.get(), 0, 0)) == "true";
}

} // namespace

void describeBackend(Services &services, const Identity &, const http::Request &request,
                     http::Response &response, const std::string &rest)
{
    if (!rest.empty())
        return http::writeError(response, http::Service::Auth, http::ApiError(404, "not_found", "Not found"),
                                request);
    json::object backend;
    backend["backend"] = backendKindName(services.config.backendKind);
    if (services.config.backendKind == BackendKind::Office) {
        auto first = needsFirstStart(services, request);
        if (auto *error = std::get_if<http::ApiError>(&first))
            return http::writeError(response, http::Service::Auth, *error, request);
        backend["first_start"] = std::get<bool>(first);
    }
    json::object body;
    body["external"] = json::object{{"email", true}, {"phone", false}};
    // Codes never make accounts: people join by invitation.
    body["disable_signup"] = true;
    body["mailer_autoconfirm"] = false;
    body["phone_autoconfirm"] = false;
    body["sms_provider"] = "";
    body["saml_enabled"] = false;
    body["gantrex"] = std::move(backend);
    response.json(200, json::serialize(body));
}

} // namespace gx::gateway
