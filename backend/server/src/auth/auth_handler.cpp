#include "auth/auth_handler.h"

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "auth/sign_in_limiter.h"
#include "common/clock.h"
#include "common/text.h"
#include "db/pg_error.h"
#include "http/api_error.h"
#include "mail/mailbox.h"
#include "rest/query_parser.h"

#include <algorithm>
#include <chrono>

#include <boost/json.hpp>

namespace gx::auth {
namespace {

namespace json = boost::json;

constexpr int kCodeValidSeconds = 600;
constexpr int kCodeEverySeconds = 60;
// Wrong guesses of one code from one client address.
constexpr int kCodeMaxAttempts = 5;
// A code request is answered no sooner than this, whether a code was sent
// or the address has no account: the time must not tell them apart.
constexpr auto kCodeAnswerFloor = std::chrono::milliseconds(150);

void fail(const http::Request &request, http::Response &response, const http::ApiError &error)
{
    http::writeError(response, http::Service::Auth, error, request);
}

// The database answered something the server cannot use.
http::ApiError databaseFault(std::string why)
{
    auto fault = http::serverFault(http::Service::Auth, std::move(why));
    fault.message = "Database error";
    return fault;
}

struct Failure
{
    int status;
    const char *message;
};

Failure failureFor(const std::string &code)
{
    if (code == "invalid_credentials")
        return {400, "Invalid login credentials"};
    if (code == "email_not_confirmed")
        return {400, "Email not confirmed"};
    if (code == "user_banned")
        return {400, "User is banned"};
    if (code == "refresh_token_not_found")
        return {400, "Invalid Refresh Token: Refresh Token Not Found"};
    if (code == "refresh_token_already_used")
        return {400, "Invalid Refresh Token: Already Used"};
    if (code == "session_not_found")
        return {400, "Invalid Refresh Token: No Valid Session Found"};
    if (code == "otp_disabled")
        return {422, "Signups not allowed for otp"};
    if (code == "otp_expired")
        return {403, "Token has expired or is invalid"};
    return {500, "Unexpected failure"};
}

std::optional<json::object> readBody(const http::Request &request, http::Response &response)
{
    boost::system::error_code ec;
    auto body =
        json::parse(request.body.empty() ? std::string_view("{}") : std::string_view(request.body), ec);
    if (ec || !body.is_object()) {
        fail(request, response, http::ApiError(400, "bad_json", "Could not parse request body as JSON"));
        return std::nullopt;
    }
    // A NUL would end the value early on its way to the database, so the
    // address or password checked would not be the one sent.
    for (const auto &entry : body.as_object())
        if (entry.value().is_string() && entry.value().as_string().find('\0') != json::string::npos) {
            fail(request, response,
                 http::ApiError(400, "validation_failed",
                                "The field " + std::string(entry.key()) +
                                    " must not contain a NUL character"));
            return std::nullopt;
        }
    return body.as_object();
}

std::string field(const json::object &obj, const char *key)
{
    const auto *v = obj.if_contains(key);
    return v && v->is_string() ? std::string(v->as_string().data(), v->as_string().size()) : std::string();
}

bool plausibleEmail(const std::string &email)
{
    auto at = email.find('@');
    return email.size() <= 254 && at != std::string::npos && at > 0 &&
           email.find('@', at + 1) == std::string::npos && email.find('.', at) != std::string::npos &&
           email.find_first_of(" \t\r\n<>\",;") == std::string::npos && email.back() != '.';
}

// The refresh token rule the desktop program also checks before keeping one.
bool wellFormedRefreshToken(const std::string &token)
{
    if (token.size() < 8 || token.size() > 1024)
        return false;
    for (char c : token)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

// Calls one of the auth functions as the server's own login role.
std::optional<json::object> callAuth(Services &services, const std::string &sql, const db::Params &params,
                                     const http::Request &request, http::Response &response)
{
    auto lease = services.pool.acquire();
    if (!lease) {
        fail(request, response, http::noConnection(http::Service::Auth, services.pool));
        return std::nullopt;
    }
    db::Result result = (*lease)->exec(sql, params);
    if (!db::succeeded(result.get())) {
        fail(request, response, http::databaseError(http::Service::Auth, db::errorOf(result.get(), **lease)));
        return std::nullopt;
    }
    if (PQntuples(result.get()) != 1 || PQnfields(result.get()) != 1) {
        fail(request, response, databaseFault("the database answered other than one value"));
        return std::nullopt;
    }
    if (PQgetisnull(result.get(), 0, 0))
        return json::object();
    boost::system::error_code ec;
    auto outcome = json::parse(PQgetvalue(result.get(), 0, 0), ec);
    if (ec || !outcome.is_object()) {
        fail(request, response, databaseFault("the database answered something that is not an object"));
        return std::nullopt;
    }
    return std::move(outcome.as_object());
}

// The address as the database matches accounts by it: the one spelling the
// sign-in limits count, so that no other spelling of an address counts apart.
std::optional<std::string> accountOf(Services &services, const std::string &email,
                                     const http::Request &request, http::Response &response)
{
    auto lease = services.pool.acquire();
    if (!lease) {
        fail(request, response, http::noConnection(http::Service::Auth, services.pool));
        return std::nullopt;
    }
    db::Result result = (*lease)->exec("select auth.gx_normal_email($1)", {email});
    if (!db::succeeded(result.get())) {
        fail(request, response, http::databaseError(http::Service::Auth, db::errorOf(result.get(), **lease)));
        return std::nullopt;
    }
    if (PQntuples(result.get()) != 1 || PQgetisnull(result.get(), 0, 0)) {
        fail(request, response, databaseFault("the database answered no address"));
        return std::nullopt;
    }
    return std::string(PQgetvalue(result.get(), 0, 0));
}

http::ApiError rateLimited(int waitSeconds)
{
    http::ApiError limited(429, "over_request_rate_limit", "Request rate limit reached");
    limited.retryAfterSeconds = waitSeconds;
    return limited;
}

// The session answer: a new access token for the user and session, and the
// refresh token made for it.
void answerSession(Services &services, const http::Request &request, http::Response &response,
                   const json::object &outcome, const std::string &refreshToken, const char *method)
{
    const auto *found = outcome.if_contains("user");
    const auto *sessionId = outcome.if_contains("session_id");
    auto isText = [](const json::value *v) { return v && v->is_string(); };
    if (!found || !found->is_object() || !isText(sessionId) ||
        !isText(found->as_object().if_contains("id")) || !isText(found->as_object().if_contains("email"))) {
        fail(request, response, databaseFault("the database answered a session without its user"));
        return;
    }
    const auto &user = found->as_object();
    auto now = clock::unixNow();
    auto exp = now + services.config.accessTokenSeconds;
    json::object claims;
    claims["iss"] = "gx-backend/auth/v1";
    claims["sub"] = user.at("id");
    claims["aud"] = "authenticated";
    claims["exp"] = exp;
    claims["iat"] = now;
    claims["email"] = user.at("email");
    claims["phone"] = "";
    claims["app_metadata"] = user.contains("app_metadata") ? user.at("app_metadata") : json::object();
    claims["user_metadata"] = user.contains("user_metadata") ? user.at("user_metadata") : json::object();
    claims["role"] = "authenticated";
    claims["aal"] = "aal1";
    claims["amr"] = json::array{json::object{{"method", method}, {"timestamp", now}}};
    claims["session_id"] = *sessionId;
    claims["is_anonymous"] = false;
    json::object body;
    body["access_token"] = signJwt(json::serialize(claims), services.config.jwtSecret);
    body["token_type"] = "bearer";
    body["expires_in"] = services.config.accessTokenSeconds;
    body["expires_at"] = exp;
    body["refresh_token"] = refreshToken;
    body["user"] = user;
    response.json(200, json::serialize(body));
    response.set("Cache-Control", "no-store");
}

bool answerOutcomeError(const http::Request &request, http::Response &response, const json::object &outcome)
{
    const auto *err = outcome.if_contains("error");
    if (!err)
        return false;
    std::string code = err->is_string() ? std::string(err->as_string()) : "unexpected_failure";
    auto failure = failureFor(code);
    http::ApiError answer(failure.status, code, failure.message);
    if (failure.status >= 500)
        answer.logText =
            "the database answered a failure this server does not know: " + text::validUtf8(code);
    fail(request, response, answer);
    return true;
}

void passwordGrant(Services &services, const http::Request &request, http::Response &response)
{
    auto body = readBody(request, response);
    if (!body)
        return;
    std::string email = field(*body, "email");
    std::string password = field(*body, "password");
    if (email.empty())
        return fail(request, response, http::ApiError(400, "validation_failed", "missing email or phone"));
    auto account = accountOf(services, email, request, response);
    if (!account)
        return;
    auto &limiter = services.signInLimiter;
    if (int wait = limiter.waitSeconds(request.peer, *account, SignInLimiter::Clock::now()); wait > 0)
        return fail(request, response, rateLimited(wait));
    if (email.size() > 320 || password.size() > 72) {
        limiter.failed(request.peer, *account, SignInLimiter::Clock::now());
        return fail(request, response,
                    http::ApiError(400, "invalid_credentials", "Invalid login credentials"));
    }
    std::string token = randomToken(24);
    auto outcome = callAuth(services, "select auth.gx_sign_in_password($1, $2, $3)::text",
                            {email, password, sha256Hex(token)}, request, response);
    if (!outcome)
        return;
    if (answerOutcomeError(request, response, *outcome)) {
        if (response.status == 400)
            limiter.failed(request.peer, *account, SignInLimiter::Clock::now());
        return;
    }
    answerSession(services, request, response, *outcome, token, "password");
}

void refreshGrant(Services &services, const http::Request &request, http::Response &response)
{
    auto body = readBody(request, response);
    if (!body)
        return;
    std::string presented = field(*body, "refresh_token");
    if (presented.empty()) {
        return http::writeError(response, http::Service::OAuth,
                                http::ApiError(400, "invalid_request", "refresh_token required"), request);
    }
    if (!wellFormedRefreshToken(presented))
        return fail(request, response,
                    http::ApiError(400, "validation_failed", "Refresh token is not valid"));
    std::string token = randomToken(24);
    auto outcome = callAuth(
        services, "select auth.gx_refresh($1, $2, $3)::text",
        {sha256Hex(presented), sha256Hex(token), std::to_string(services.config.refreshReuseSeconds)},
        request, response);
    if (!outcome || answerOutcomeError(request, response, *outcome))
        return;
    answerSession(services, request, response, *outcome, token, "token_refresh");
}

void sendCode(Services &services, const http::Request &request, http::Response &response)
{
    auto started = std::chrono::steady_clock::now();
    auto body = readBody(request, response);
    if (!body)
        return;
    std::string email(text::trimmed(field(*body, "email")));
    if (email.empty()) {
        if (!field(*body, "phone").empty())
            return fail(request, response,
                        http::ApiError(422, "phone_provider_disabled", "Phone logins are disabled"));
        return fail(request, response,
                    http::ApiError(400, "validation_failed", "One of email or phone must be set"));
    }
    if (!plausibleEmail(email))
        return fail(
            request, response,
            http::ApiError(400, "validation_failed", "Unable to validate email address: invalid format"));
    // Codes never create users, whatever create_user says.
    std::string code = randomDigits(6);
    auto outcome = callAuth(
        services, "select auth.gx_code_request($1, $2, $3, $4, $5)::text",
        {email, code, std::to_string(kCodeValidSeconds), std::to_string(kCodeEverySeconds), request.peer},
        request, response);
    if (!outcome)
        return;
    if (const auto *err = outcome->if_contains("error");
        err && err->is_string() && err->as_string() == "over_email_send_rate_limit") {
        const auto *wait = outcome->if_contains("wait");
        if (!wait || !wait->is_number())
            return fail(request, response,
                        databaseFault("the database answered a send limit without its wait"));
        int seconds = static_cast<int>(std::clamp(wait->to_number<double>(), 1.0, 86400.0));
        return fail(request, response,
                    http::ApiError(429, "over_email_send_rate_limit",
                                   "For security purposes, you can only request this after " +
                                       std::to_string(seconds) + " seconds."));
    }
    if (answerOutcomeError(request, response, *outcome))
        return;
    // An address without an account gets the same answer, and no mail.
    if (const auto *to = outcome->if_contains("email"); to && to->is_string()) {
        std::string text = "Your Gantrex sign-in code is " + code + "\r\n\r\nIt works once, for " +
                           std::to_string(kCodeValidSeconds / 60) +
                           " minutes. If you did not ask for it, you can ignore this message.\r\n";
        if (!services.mailbox.send(std::string(to->as_string()), "Your Gantrex sign-in code", text,
                                   "sign-in-code"))
            return fail(request, response,
                        http::ApiError(500, "unexpected_failure", "Error sending magic link email"));
    }
    response.json(200, "{}");
    response.notBefore = started + kCodeAnswerFloor;
}

void verifyCode(Services &services, const http::Request &request, http::Response &response)
{
    auto body = readBody(request, response);
    if (!body)
        return;
    std::string type = field(*body, "type");
    std::string email = field(*body, "email");
    std::string token = field(*body, "token");
    std::string tokenHash = field(*body, "token_hash");
    if (type.empty())
        return fail(request, response,
                    http::ApiError(400, "validation_failed", "Verify requires a verification type"));
    if (type != "email" && type != "magiclink")
        return fail(request, response,
                    http::ApiError(400, "validation_failed", "Unsupported verification type"));
    if (token.empty() == tokenHash.empty())
        return fail(
            request, response,
            http::ApiError(400, "validation_failed", "Verify requires either a token or a token hash"));
    if (!tokenHash.empty())
        return fail(request, response,
                    http::ApiError(403, "otp_expired", "Email link is invalid or has expired"));
    auto &limiter = services.codeLimiter;
    if (int wait = limiter.waitSeconds(request.peer, {}, SignInLimiter::Clock::now()); wait > 0)
        return fail(request, response, rateLimited(wait));
    auto refused = [&] {
        limiter.failed(request.peer, {}, SignInLimiter::Clock::now());
        fail(request, response, http::ApiError(403, "otp_expired", "Token has expired or is invalid"));
    };
    if (email.empty() || token.size() > 32)
        return refused();
    std::string refresh = randomToken(24);
    auto outcome =
        callAuth(services, "select auth.gx_code_verify($1, $2, $3, $4, $5)::text",
                 {email, token, sha256Hex(refresh), std::to_string(kCodeMaxAttempts), request.peer}, request,
                 response);
    if (!outcome)
        return;
    if (const auto *err = outcome->if_contains("error");
        err && err->is_string() && err->as_string() == "otp_expired")
        return refused();
    if (answerOutcomeError(request, response, *outcome))
        return;
    answerSession(services, request, response, *outcome, refresh, "otp");
}

std::optional<Claims> requireUser(Services &services, const http::Request &request, http::Response &response)
{
    auto token = bearerToken(request.header("authorization"));
    if (!token) {
        fail(request, response,
             http::ApiError(401, "no_authorization", "This endpoint requires a valid Bearer token"));
        return std::nullopt;
    }
    auto verified = verifyJwt(*token, services.config.jwtSecret, clock::unixNow());
    if (auto *err = std::get_if<JwtError>(&verified)) {
        fail(request, response,
             http::ApiError(403, "bad_jwt",
                            "invalid JWT: unable to parse or verify signature, " + err->message));
        return std::nullopt;
    }
    auto &claims = std::get<Claims>(verified);
    if (claims.sub.empty() || claims.sessionId.empty()) {
        fail(request, response,
             http::ApiError(403, "bad_jwt", "invalid JWT: the token names no user session"));
        return std::nullopt;
    }
    return claims;
}

void signOut(Services &services, const http::Request &request, http::Response &response)
{
    std::string scope = rest::queryParameter(request.query, "scope");
    if (scope.empty())
        scope = "global";
    if (scope != "global" && scope != "local" && scope != "others")
        return fail(request, response,
                    http::ApiError(400, "validation_failed", "Unsupported logout scope \"" + scope + "\""));
    auto claims = requireUser(services, request, response);
    if (!claims)
        return;
    auto lease = services.pool.acquire();
    if (!lease)
        return fail(request, response, http::noConnection(http::Service::Auth, services.pool));
    db::Result result = (*lease)->exec("select auth.gx_sign_out($1::uuid, $2::uuid, $3)",
                                       {claims->sub, claims->sessionId, scope});
    if (!db::succeeded(result.get())) {
        if (db::meansUnreachable(db::errorOf(result.get(), **lease)))
            return fail(request, response, http::databaseGone(http::Service::Auth));
        return fail(request, response,
                    http::ApiError(403, "bad_jwt", "invalid JWT: the token names no user session"));
    }
    if (PQntuples(result.get()) != 1 || PQnfields(result.get()) != 1)
        return fail(request, response, databaseFault("the database answered no sign-out outcome"));
    if (std::string_view(PQgetvalue(result.get(), 0, 0)) != "t")
        return fail(
            request, response,
            http::ApiError(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
    response.status = 204;
}

void currentUser(Services &services, const http::Request &request, http::Response &response)
{
    auto claims = requireUser(services, request, response);
    if (!claims)
        return;
    // A token of a session that has ended (signed out) names no user any more.
    auto outcome = callAuth(services, "select auth.gx_session_user($1::uuid, $2::uuid)::text",
                            {claims->sub, claims->sessionId}, request, response);
    if (!outcome)
        return;
    if (outcome->empty())
        return fail(request, response,
                    http::ApiError(403, "user_not_found", "User from sub claim in JWT does not exist"));
    response.json(200, json::serialize(*outcome));
}

} // namespace

void handleAuth(Services &services, const http::Request &request, http::Response &response,
                const std::string &rest)
{
    const std::string &m = request.method;
    if (rest == "token" && m == "POST") {
        std::string grant = rest::queryParameter(request.query, "grant_type");
        if (grant == "password")
            return passwordGrant(services, request, response);
        if (grant == "refresh_token")
            return refreshGrant(services, request, response);
        return fail(request, response, http::ApiError(400, "invalid_credentials", "unsupported_grant_type"));
    }
    if (rest == "otp" && m == "POST")
        return sendCode(services, request, response);
    if (rest == "verify" && m == "POST")
        return verifyCode(services, request, response);
    if (rest == "logout" && m == "POST")
        return signOut(services, request, response);
    if (rest == "user" && m == "GET")
        return currentUser(services, request, response);
    fail(request, response, http::ApiError(404, "not_found", "Not found"));
}

} // namespace gx::auth
