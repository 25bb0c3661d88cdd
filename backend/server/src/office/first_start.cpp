#include "office/first_start.h"

#include "office/backend_call.h"

#include <boost/json.hpp>

namespace gx::office {

void firstStart(Services &services, const Identity &, const http::Request &request, http::Response &response)
{
    auto fail = [&](const http::ApiError &error) {
        http::writeError(response, http::Service::Function, error, request);
    };
    // Any other backend answers as if there were no such function.
    if (services.config.backendKind != BackendKind::Office)
        return http::writeError(response, http::Service::Gateway,
                                http::ApiError(404, "NOT_FOUND", "Requested function was not found"),
                                request);
    // Whoever reaches a new office first would become its owner: when the
    // backend is told to listen beyond this PC, the first start still
    // happens only on it.
    if (!fromThisComputer(request))
        return fail(
            http::ApiError(403, "42501", "The first start of an office is made on the office PC itself."));
    auto body = readObject(request, "company_name, owner_name and owner_email");
    if (auto *error = std::get_if<http::ApiError>(&body))
        return fail(*error);
    const auto &call = std::get<boost::json::object>(body);
    auto answer = callAsBackend(
        services, request,
        "select jsonb_build_object('company', r ->> 'company', 'email', r ->> 'email')::text"
        " from app.office_first_start($1, $2, $3) r",
        {textField(call, "company_name"), textField(call, "owner_name"), textField(call, "owner_email")});
    if (auto *error = std::get_if<http::ApiError>(&answer))
        return fail(*error);
    response.json(200, boost::json::serialize(std::get<boost::json::object>(answer)));
}

} // namespace gx::office
