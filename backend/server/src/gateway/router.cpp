#include "gateway/router.h"

#include "auth/auth_handler.h"
#include "common/clock.h"
#include "common/json_util.h"
#include "common/log.h"
#include "common/text.h"
#include "functions/functions_handler.h"
#include "rest/query_parser.h"
#include "rest/rest_handler.h"
#include "storage/storage_handler.h"

#include <array>
#include <chrono>

namespace gx::gateway {

using http::Request;
using http::Response;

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
using TokenRefusal = void (*)(Response &, const auth::JwtError &);
using BodyLimit = std::size_t BodyLimits::*;

struct Route
{
    std::string_view prefix;
    std::string_view base; // what the handler's path starts after
    bool readsOnly;        // GET and HEAD only
    Guard guard;
    BodyLimit bodyLimit;
    Handler handler;
    TokenRefusal refuseToken;
};

namespace {

void refuseRestToken(Response &response, const auth::JwtError &err)
{
    response.json(401, restErrorBody("PGRST301", err.message));
    response.set("WWW-Authenticate",
                 "Bearer error=\"invalid_token\", error_description=" + jsonString(err.message));
}

void refuseFunctionToken(Response &response, const auth::JwtError &)
{
    response.json(401, R"({"code":401,"message":"Invalid JWT"})");
}

void refuseStorageToken(Response &response, const auth::JwtError &err)
{
    storage::answerError(response, "403", "AccessDenied", "Unauthorized", err.message);
}

void serveAuth(Services &s, const Identity &, const Request &request, Response &response,
               const std::string &rest)
{
    auth::handleAuth(s, request, response, rest);
}

// The first route whose prefix and methods match serves the request.
constexpr std::array routes{
    Route{"/rest/v1/", "/rest/v1/", false, Guard::KeyAndToken, &BodyLimits::json, &rest::handleRest,
          &refuseRestToken},
    Route{"/auth/v1/", "/auth/v1/", false, Guard::Key, &BodyLimits::auth, &serveAuth, nullptr},
    Route{"/storage/v1/object/sign/", "/storage/v1/", true, Guard::None, &BodyLimits::json,
          &storage::handleStorage, nullptr},
    Route{"/storage/v1/", "/storage/v1/", false, Guard::KeyAndToken, &BodyLimits::upload,
          &storage::handleStorage, &refuseStorageToken},
    Route{"/functions/v1/", "/functions/v1/", false, Guard::KeyAndToken, &BodyLimits::json,
          &functions::handleFunction, &refuseFunctionToken},
};

const Route *routeFor(const Request &request)
{
    bool reads = request.method == "GET" || request.method == "HEAD";
    for (const auto &route : routes)
        if (text::startsWith(request.path, route.prefix) && (!route.readsOnly || reads))
            return &route;
    return nullptr;
}

std::optional<Response> keyRefusal(const Request &request, const Config &config)
{
    std::string key(request.header("apikey"));
    if (key.empty())
        key = rest::queryParameter(request.query, "apikey");
    Response response;
    if (key.empty()) {
        response.json(
            401,
            R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
        return response;
    }
    if (key != config.publishableKey) {
        response.json(
            401,
            R"({"message":"Invalid API key","hint":"Double check your `anon` or `service_role` API key."})");
        return response;
    }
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
        refusal.json(404, R"({"message":"no Route matched with those values"})");
    } else if (route->guard != Guard::None) {
        if (auto keyProblem = keyRefusal(request, m_services.config))
            refusal = std::move(*keyProblem);
        else if (route->guard == Guard::KeyAndToken) {
            auto who = identify(request, m_services.config);
            if (auto *err = std::get_if<auth::JwtError>(&who))
                route->refuseToken(refusal, *err);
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
        logLimited("fault " + std::to_string(response.status), "error: " + line);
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
    try {
        // Anything but a refusal was admitted by admit() above.
        const auto *routed = dynamic_cast<const RouteAdmission *>(&admission);
        if (admission.refusal)
            response = *admission.refusal;
        else if (routed && routed->route)
            routed->route->handler(m_services, routed->who, request, response, routed->rest);
        else
            health(response);
    } catch (const std::exception &e) {
        // A fault in a handler answers 500 and leaves the server running.
        logLimited("exception",
                   "error: " + request.method + " " + text::validUtf8(request.path) + ": " + e.what());
        response = Response{};
        response.json(500, restErrorBody("PGRSTX00", "Internal server error"));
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
