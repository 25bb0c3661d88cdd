#include "http/router.h"

#include "auth/auth_handler.h"
#include "functions/functions_handler.h"
#include "json_util.h"
#include "log.h"
#include "rest/query_parser.h"
#include "rest/rest_handler.h"
#include "storage/storage_handler.h"

#include <chrono>

namespace gx::http {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<std::string> decodePathSegment(std::string_view raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            if (i + 2 >= raw.size())
                return std::nullopt;
            int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(raw[i]);
        }
    }
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

std::variant<Identity, auth::JwtError> identify(const Request &request, const Config &config)
{
    Identity who;
    auto header = request.header("authorization");
    if (header.empty())
        return who;
    if (header.size() < 7 || !(header.substr(0, 7) == "Bearer " || header.substr(0, 7) == "bearer "))
        return auth::JwtError{"Missing authorization scheme"};
    auto token = header.substr(7);
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    if (token == config.publishableKey)
        return who;
    auto verified = auth::verifyJwt(token, config.jwtSecret, unixNow());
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

Router::Router(Services &services) : m_services(services), m_cors(services.config.allowedOrigins) {}

Response Router::handle(const Request &request)
{
    Response response;
    auto started = std::chrono::steady_clock::now();
    if (request.method == "OPTIONS") {
        m_cors.preflight(request, response);
    } else {
        try {
            route(request, response);
        } catch (const std::exception &e) {
            // A fault in a handler answers 500 and leaves the server running.
            logLine(std::string("error: ") + request.method + " " + request.path + ": " + e.what());
            response = Response{};
            response.json(500, restErrorBody("PGRSTX00", "Internal server error"));
        }
        m_cors.decorate(request, response);
    }
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    // The path only: query strings may carry signed-link tokens.
    if (response.status >= 500 || std::getenv("GX_ACCESS_LOG"))
        logLine(request.method + " " + request.path + " " + std::to_string(response.status) + " " +
                std::to_string(ms) + "ms");
    return response;
}

void Router::route(const Request &request, Response &response)
{
    const std::string &path = request.path;
    // Signed links are opened by <img> and links, which carry no key: the
    // token in the link is the permission.
    bool signedRead =
        (request.method == "GET" || request.method == "HEAD") && startsWith(path, "/storage/v1/object/sign/");
    bool known = startsWith(path, "/rest/v1/") || startsWith(path, "/auth/v1/") ||
                 startsWith(path, "/storage/v1/") || startsWith(path, "/functions/v1/");
    if (!known) {
        if (path == "/" || path == "/health") {
            response.json(200, R"({"status":"ok"})");
            return;
        }
        response.json(404, R"({"message":"no Route matched with those values"})");
        return;
    }
    if (!signedRead) {
        std::string key(request.header("apikey"));
        if (key.empty())
            key = rest::queryParameter(request.query, "apikey");
        if (key.empty()) {
            response.json(
                401,
                R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
            return;
        }
        if (key != m_services.config.publishableKey) {
            response.json(
                401,
                R"({"message":"Invalid API key","hint":"Double check your `anon` or `service_role` API key."})");
            return;
        }
    }
    if (startsWith(path, "/auth/v1/"))
        return auth::handleAuth(m_services, request, response, path.substr(9));
    if (startsWith(path, "/storage/v1/"))
        return storage::handleStorage(m_services, request, response, path.substr(12));
    auto who = identify(request, m_services.config);
    if (auto *err = std::get_if<auth::JwtError>(&who)) {
        if (startsWith(path, "/functions/v1/")) {
            response.json(401, R"({"code":401,"message":"Invalid JWT"})");
            return;
        }
        response.json(401, restErrorBody("PGRST301", err->message));
        response.set("WWW-Authenticate",
                     "Bearer error=\"invalid_token\", error_description=" + jsonString(err->message));
        return;
    }
    if (startsWith(path, "/rest/v1/"))
        return rest::handleRest(m_services, std::get<Identity>(who), request, response, path.substr(9));
    return functions::handleFunction(m_services, std::get<Identity>(who), request, response, path.substr(14));
}

} // namespace gx::http
