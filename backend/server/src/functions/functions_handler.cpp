#include "functions/functions_handler.h"

#include "export/company_export.h"
#include "functions/google_phone.h"
#include "functions/send_invite.h"
#include "functions/unsubscribe.h"
#include "http/api_error.h"
#include "office/first_start.h"
#include "office/invite_password.h"

#include <functional>
#include <map>

namespace gx::functions {
namespace {

using Handler = std::function<void(Services &, const Identity &, const http::Request &, http::Response &)>;

// Name → edge function. Each feature adds its entry here.
const std::map<std::string, Handler, std::less<>> &dispatchTable()
{
    static const std::map<std::string, Handler, std::less<>> table{
        {"send-invite", &sendInvite},
        {"google-phone", &googlePhone},
        {"export-company", &exporting::exportCompany},
        {"office-first-start", &office::firstStart},
        {"invite-password", &office::invitePassword},
        {"unsubscribe", &unsubscribe},
    };
    return table;
}

} // namespace

void handleFunction(Services &services, const Identity &who, const http::Request &request,
                    http::Response &response, const std::string &name)
{
    // Sub-paths belong to their function: /functions/v1/name/anything.
    std::string_view head = name;
    head = head.substr(0, head.find('/'));
    const auto &table = dispatchTable();
    auto it = table.find(head);
    // The runtime in front of the functions refuses these before one runs.
    if (it == table.end())
        return http::writeError(response, http::Service::Gateway,
                                http::ApiError(404, "NOT_FOUND", "Requested function was not found"),
                                request);
    if (request.method != "GET" && request.method != "POST" && request.method != "PUT" &&
        request.method != "PATCH" && request.method != "DELETE")
        return http::writeError(response, http::Service::Gateway, http::ApiError(405, "", ""), request);
    it->second(services, who, request, response);
}

} // namespace gx::functions
