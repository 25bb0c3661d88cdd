#include "office/invite_password.h"

#include "office/backend_call.h"

#include <boost/json.hpp>

namespace gx::office {

void invitePassword(Services &services, const Identity &, const http::Request &request,
                    http::Response &response)
{
    auto fail = [&](const http::ApiError &error) {
        http::writeError(response, http::Service::Function, error, request);
    };
    // A real company's people sign in by code; only the demo's test pages
    // need a password for an invited account.
    if (services.config.backendKind != BackendKind::Development)
        return http::writeError(response, http::Service::Gateway,
                                http::ApiError(404, "NOT_FOUND", "Requested function was not found"),
                                request);
    auto body = readObject(request, "token, email and password");
    if (auto *error = std::get_if<http::ApiError>(&body))
        return fail(*error);
    const auto &call = std::get<boost::json::object>(body);
    auto answer =
        callAsBackend(services, request, "select app.invite_set_password($1, $2, $3)::text",
                      {textField(call, "token"), textField(call, "email"), textField(call, "password")});
    if (auto *error = std::get_if<http::ApiError>(&answer))
        return fail(*error);
    response.json(200, boost::json::serialize(std::get<boost::json::object>(answer)));
}

} // namespace gx::office
