#include "gateway/router.h"

#include "auth/auth_handler.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/text.h"
#include "functions/functions_handler.h"
#include "http/api_error.h"
#include "rest/query_parser.h"
#include "rest/rest_handler.h"
#include "storage/storage_handler.h"

#include <array>
#include <charconv>
#include <chrono>

namespace gx::gateway {

using http::ApiError;
using http::Request;
using http::Response;
using http::serverFault;
using http::Service;
using http::writeError;

std::variant<Identity, auth::JwtError> identify(const Request &request, const Config &config)
{
    Identity who;
    auto header = request.header("authorization");
    if (header.empty())
        return who;
    auto token = auth::bearerToken(header);
    if (!token)
        return auth::JwtError{"Missing authorization scheme"};
    if (*token == config.publishableKey)
        return who;
    auto verified = auth::verifyJwt(*token, config.jwtSecret, clock::unixNow());
    if (auto *err = std::get_if<auth::JwtError>(&verified))
        return *err;
    auto &claims = std::get<auth::Claims>(verified);
    std::string role = claims.role.empty() ? "anon" : claims.role;
    if (role != "anon" && role != "authenticated" && role != "service_role")
        return auth::JwtError{"The role of this token is not known here"};
    who.anonymous = role == "anon";
    who.role = role;
    who.claimsJson = claims.json;
    who.claims = std::move(claims);
    return who;
}

enum class Guard
{
    None,       // signed links: the token in the link is the permission
    Key,        // the publishable key; the handler reads the token itself
    KeyAndToken // the key, and a token that verifies (or none: anonymous)
};

using Handler = void (*)(Services &, const Identity &, const Request &, Response &, const std::string &rest);
using BodyLimit = std::size_t BodyLimits::*;

struct Route
{
    std::string_view prefix;
    std::string_view base; // what the handler's path starts after
    bool readsOnly;        // GET and HEAD only
    Guard guard;
    BodyLimit bodyLimit;
    Handler handler;
    Service service; // whose shape the route's failures take
};

namespace {

// How each service refuses a token that does not verify; the functions
// runtime refuses it before the function runs.
void refuseToken(Response &response, const Route &route, const auth::JwtError &err, const Request &request)
{
    switch (route.service) {
    case Service::Rest:
        return writeError(response, Service::Rest, ApiError(401, "PGRST301", err.message), request);
    case Service::Storage:
        return writeError(response, Service::Storage,
                          ApiError(403, "AccessDenied", err.message).named("Unauthorized"), request);
    case Service::Function:
    case Service::Auth:
    case Service::OAuth:
    case Service::Gateway:
        return writeError(response, Service::Gateway, ApiError(401, "401", "Invalid JWT"), request);
    }
}

void serveAuth(Services &s, const Identity &, const Request &request, Response &response,
               const std::string &rest)
{
    auth::handleAuth(s, request, response, rest);
}

// The first route whose prefix and methods match serves the request.
constexpr std::array routes{
    Route{"/rest/v1/", "/rest/v1/", false, Guard::KeyAndToken, &BodyLimits::json, &rest::handleRest,
          Service::Rest},
    Route{"/auth/v1/", "/auth/v1/", false, Guard::Key, &BodyLimits::auth, &serveAuth, Service::Auth},
    Route{"/storage/v1/object/sign/", "/storage/v1/", true, Guard::None, &BodyLimits::json,
          &storage::handleStorage, Service::Storage},
    Route{"/storage/v1/", "/storage/v1/", false, Guard::KeyAndToken, &BodyLimits::upload,
          &storage::handleStorage, Service::Storage},
    Route{"/functions/v1/", "/functions/v1/", false, Guard::KeyAndToken, &BodyLimits::json,
          &functions::handleFunction, Service::Function},
};

const Route *routeFor(const Request &request)
{
    bool reads = request.method == "GET" || request.method == "HEAD";
    for (const auto &route : routes)
        if (text::startsWith(request.path, route.prefix) && (!route.readsOnly || reads))
            return &route;
    return nullptr;
}

// The gateway's refusal of a request without the publishable key.
std::optional<ApiError> keyRefusal(const Request &request, const Config &config)
{
    std::string key(request.header("apikey"));
    if (key.empty())
        key = rest::queryParameter(request.query, "apikey");
    if (key.empty())
        return ApiError(401, "", "No API key found in request", std::nullopt,
                        "No `apikey` request header or url param was found.");
    if (key != config.publishableKey)
        return ApiError(401, "", "Invalid API key", std::nullopt,
                        "Double check your `anon` or `service_role` API key.");
    return std::nullopt;
}

} // namespace

Router::Router(Services &services, BodyLimits limits)
    : m_services(services), m_limits(limits), m_cors(services.config.allowedOrigins)
{
}

std::unique_ptr<http::Admission> Router::admit(const Request &request) const
{
    auto owned = std::make_unique<RouteAdmission>();
    RouteAdmission &admission = *owned;
    admission.bodyLimit = m_limits.json;
    if (request.method == "OPTIONS")
        return owned;
    const Route *route = routeFor(request);
    Response refusal;
    if (!route) {
        if (request.path == "/" || request.path == "/health")
            return owned;
        writeError(refusal, Service::Gateway, ApiError(404, "", "no Route matched with those values"),
                   request);
    } else if (route->guard != Guard::None) {
        if (auto keyProblem = keyRefusal(request, m_services.config))
            writeError(refusal, Service::Gateway, *keyProblem, request);
        else if (route->guard == Guard::KeyAndToken) {
            auto who = identify(request, m_services.config);
            if (auto *err = std::get_if<auth::JwtError>(&who))
                refuseToken(refusal, *route, *err, request);
            else
                admission.who = std::move(std::get<Identity>(who));
        }
    }
    if (refusal.status != 200) {
        m_cors.decorate(request, refusal);
        admission.refusal = std::move(refusal);
        return owned;
    }
    admission.route = route;
    admission.rest = request.path.substr(route->base.size());
    admission.bodyLimit = m_limits.*(route->bodyLimit);
    // An upload's body goes to disk, and only once the caller may add it. A
    // body declared past every limit is refused by the listener unasked.
    auto declared = request.header("content-length");
    std::uint64_t length = 0;
    auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
    bool pastLimit = ec == std::errc::result_out_of_range || length > admission.bodyLimit;
    if (route->handler == &storage::handleStorage && request.method == "POST" && !pastLimit &&
        text::startsWith(admission.rest, "object/") && !text::startsWith(admission.rest, "object/sign/")) {
        if (auto refused = storage::admitUpload(m_services, admission.who, request, admission.rest)) {
            m_cors.decorate(request, *refused);
            admission.refusal = std::move(refused);
            return owned;
        }
        admission.bodyFolder = storage::incomingFolder(m_services.config);
    }
    return owned;
}

namespace {

// A refusal a database function raised on purpose reaches the client as
// the hosted service answers it (P0002 is a 500 there), but it is no fault
// of the server and is logged as what it is.
void logAnswer(const Request &request, const Response &response, long long ms)
{
    bool slowLog = std::getenv("GX_ACCESS_LOG") != nullptr;
    std::string line = request.method + " " + text::validUtf8(request.path) + " " +
                       std::to_string(response.status) + " " + std::to_string(ms) + "ms";
    if (!response.refusal.empty()) {
        if (response.status >= 500 || slowLog)
            logLimited("refusal " + response.refusal, "refused: " + line + " (" + response.refusal + ")");
    } else if (response.status >= 500) {
        logLimited("fault " + std::to_string(response.status),
                   "error: " + line + (response.fault.empty() ? "" : ": " + response.fault));
    } else if (slowLog) {
        logLine(line);
    }
}

} // namespace

void Router::health(Response &response)
{
    if (m_services.pool.reachable())
        return response.json(200, R"({"status":"ok","database":"ok"})");
    response.json(503,
                  R"({"status":"unavailable","database":"unreachable",)"
                  R"("message":"The database cannot be reached; the server answers again once it can."})");
    response.set("Retry-After", "5");
}

Response Router::handle(const Request &request, const http::Admission &admission)
{
    Response response;
    auto started = std::chrono::steady_clock::now();
    if (request.method == "OPTIONS") {
        m_cors.preflight(request, response);
        return response;
    }
    // Anything but a request-framing refusal was admitted by admit() above.
    const auto *routed = dynamic_cast<const RouteAdmission *>(&admission);
    try {
        if (admission.refusal)
            response = *admission.refusal;
        else if (routed && routed->route)
            routed->route->handler(m_services, routed->who, request, response, routed->rest);
        else
            health(response);
    } catch (const std::exception &e) {
        // A fault in a handler answers 500 in the route's shape and leaves
        // the server running. Only standard exceptions: the coroutine's own
        // unwinding must pass through.
        Service service = routed && routed->route ? routed->route->service : Service::Gateway;
        response = Response{};
        writeError(response, service, serverFault(service, std::string("exception: ") + e.what()), request);
    }
    m_cors.decorate(request, response);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    // The path only: query strings may carry signed-link tokens.
    logAnswer(request, response, ms);
    return response;
}

} // namespace gx::gateway
