#include "http/api_error.h"

#include "common/json_util.h"
#include "db/pg_error.h"
#include "db/pool.h"

#include <algorithm>
#include <cctype>

namespace gx::http {
namespace {

// How long a client waits before asking a database that is gone again.
constexpr int kRetryAfterGoneSeconds = 5;

std::string optionalJson(const std::optional<std::string> &text)
{
    return text ? jsonString(*text) : "null";
}

bool allDigits(const std::string &text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

void writeRest(Response &response, const ApiError &error)
{
    response.json(error.status, "{\"code\":" + jsonString(error.code) +
                                    ",\"message\":" + jsonString(error.message) +
                                    ",\"details\":" + optionalJson(error.details) +
                                    ",\"hint\":" + optionalJson(error.hint) + "}");
    if (error.status != 401)
        return;
    // A token that did not verify says why; any other 401 only names the scheme.
    if (error.code == "PGRST301")
        response.set("WWW-Authenticate",
                     "Bearer error=\"invalid_token\", error_description=" + jsonString(error.message));
    else
        response.set("WWW-Authenticate", "Bearer");
}

void writeAuth(Response &response, const ApiError &error, const Request &request)
{
    std::string code = error.code;
    if (code.empty())
        code = error.status == 500 ? "unexpected_failure" : "unknown";
    auto version = request.header("x-supabase-api-version");
    if (!version.empty() && version >= "2024-01-01") {
        response.json(error.status,
                      "{\"code\":" + jsonString(code) + ",\"message\":" + jsonString(error.message) + "}");
        response.set("X-Supabase-Api-Version", "2024-01-01");
    } else {
        response.json(error.status, "{\"code\":" + std::to_string(error.status) + ",\"error_code\":" +
                                        jsonString(code) + ",\"msg\":" + jsonString(error.message) + "}");
    }
    response.set("x-sb-error-code", code);
}

void writeStorage(Response &response, const ApiError &error)
{
    int status = error.status == 500 || error.status == 503 ? error.status : 400;
    const std::string &name = error.name.empty() ? error.code : error.name;
    response.json(status, "{\"statusCode\":" + jsonString(std::to_string(error.status)) +
                              ",\"code\":" + jsonString(error.code) + ",\"error\":" + jsonString(name) +
                              ",\"message\":" + jsonString(error.message) + "}");
}

void writeGateway(Response &response, const ApiError &error)
{
    if (error.code.empty() && error.message.empty()) {
        response.status = error.status;
        return;
    }
    std::string body = "{";
    if (!error.code.empty())
        body += "\"code\":" + (allDigits(error.code) ? error.code : jsonString(error.code)) + ",";
    body += "\"message\":" + jsonString(error.message);
    if (error.hint)
        body += ",\"hint\":" + jsonString(*error.hint);
    body += "}";
    response.json(error.status, std::move(body));
    if (!error.code.empty() && !allDigits(error.code))
        response.set("sb-error-code", error.code);
}

} // namespace

void writeError(Response &response, Service service, const ApiError &error, const Request &request)
{
    switch (service) {
    case Service::Rest:
        writeRest(response, error);
        break;
    case Service::Auth:
        writeAuth(response, error, request);
        break;
    case Service::OAuth:
        response.json(error.status, "{\"error\":" + jsonString(error.code) +
                                        ",\"error_description\":" + jsonString(error.message) + "}");
        break;
    case Service::Storage:
        writeStorage(response, error);
        break;
    case Service::Function:
        response.json(error.status, "{\"error\":" + jsonString(error.message) +
                                        ",\"code\":" + jsonString(error.code) + "}");
        break;
    case Service::Gateway:
        writeGateway(response, error);
        break;
    }
    if (error.retryAfterSeconds)
        response.set("Retry-After", std::to_string(*error.retryAfterSeconds));
    response.refusal = error.refusal;
    response.fault = error.logText;
}

ApiError databaseGone(Service service)
{
    ApiError error(503, "", db::unreachableSentence);
    error.retryAfterSeconds = kRetryAfterGoneSeconds;
    switch (service) {
    case Service::Rest:
        error.code = "PGRST001";
        break;
    case Service::Auth:
    case Service::OAuth:
        error.code = "unexpected_failure";
        break;
    case Service::Storage:
        error.code = "DatabaseUnavailable";
        break;
    case Service::Function:
        error.code = "503";
        break;
    case Service::Gateway:
        break;
    }
    return error;
}

ApiError noConnection(Service service, const db::Pool &pool)
{
    if (pool.unreachable())
        return databaseGone(service);
    ApiError error;
    error.logText = "no database connection came in time";
    switch (service) {
    case Service::Rest:
        error.status = 504;
        error.code = "PGRST003";
        error.message = "Timed out acquiring connection from connection pool.";
        break;
    case Service::Auth:
    case Service::OAuth:
        error.status = 504;
        error.code = "request_timeout";
        error.message = "Processing this request timed out";
        break;
    case Service::Storage:
        error.code = "DatabaseTimeout";
        error.message = "Database timeout";
        break;
    case Service::Function:
    case Service::Gateway:
        error.status = 503;
        error.code = "503";
        error.message = "The backend is busy. Try again in a moment.";
        break;
    }
    return error;
}

namespace {

ApiError restDatabaseError(const db::DbError &error, bool anonymous)
{
    // The detail of a key conflict quotes the row that is in the way, which
    // may belong to another company and be hidden from the caller.
    bool hidesRow = error.sqlstate == "23505" || error.sqlstate == "23503";
    // A limit is the caller's to mend (save less at a time), so it is no
    // server fault: 400 with its sentence, where the hosted service says 500.
    int status = error.sqlstate == "54000" ? 400 : db::httpStatusFor(error, anonymous);
    return ApiError(status, error.sqlstate, error.message, hidesRow ? std::nullopt : error.details,
                    error.hint);
}

ApiError storageDatabaseError(const db::DbError &error)
{
    const std::string &state = error.sqlstate;
    if (state == "23505")
        return ApiError(409, "KeyAlreadyExists", "The resource already exists").named("Duplicate");
    // A token of a session that has ended is refused as any bad token is.
    if (state == "42501" || state == "PT401")
        return ApiError(403, "AccessDenied", error.message).named("Unauthorized");
    if (state == "23503")
        return ApiError(404, "NoSuchBucket", "Bucket not found").named("Bucket not found");
    if (state == "57014")
        return ApiError(500, "DatabaseTimeout", "Database timeout");
    return ApiError(500, "DatabaseError", "Database error").named("internal");
}

// An edge function keeps a refusal's SQLSTATE as its code and its sentence
// for the page.
ApiError functionDatabaseError(const db::DbError &error)
{
    const std::string &state = error.sqlstate;
    if (state == "PT401")
        return ApiError(401, "session_expired", "Your sign-in expired. Sign in again.");
    if (state == "57014")
        return ApiError(504, "57014", "The database took too long. Try again.");
    if (!db::isRefusal(error))
        return serverFault(Service::Function, {});
    int status = state == "42501" ? 403 : state == "P0002" ? 404 : 400;
    return ApiError(status, state, error.message);
}

} // namespace

ApiError databaseError(Service service, const db::DbError &error, bool anonymous)
{
    if (db::meansUnreachable(error))
        return databaseGone(service);
    ApiError answer;
    switch (service) {
    case Service::Rest:
        answer = restDatabaseError(error, anonymous);
        break;
    case Service::Auth:
    case Service::OAuth:
        answer = ApiError(500, "unexpected_failure", "Database error");
        break;
    case Service::Storage:
        answer = storageDatabaseError(error);
        break;
    case Service::Function:
        answer = functionDatabaseError(error);
        break;
    case Service::Gateway:
        answer = serverFault(service, {});
        break;
    }
    if (db::isRefusal(error))
        answer.refusal = error.sqlstate;
    else if (answer.status >= 500)
        answer.logText = "database error " + error.sqlstate + ": " + error.message;
    return answer;
}

ApiError serverFault(Service service, std::string logText)
{
    ApiError error;
    error.logText = std::move(logText);
    switch (service) {
    case Service::Rest:
        error.code = "PGRSTX00";
        error.message = "Internal server error";
        break;
    case Service::Auth:
        error.code = "unexpected_failure";
        error.message = "Unexpected failure";
        break;
    case Service::OAuth:
        error.code = "server_error";
        error.message = "Unexpected failure";
        break;
    case Service::Storage:
        error.code = "InternalError";
        error.name = "internal";
        error.message = "Internal Server Error";
        break;
    case Service::Function:
        error.code = "500";
        error.message = "Something went wrong on the server. Try again later.";
        break;
    case Service::Gateway:
        error.message = "An unexpected error occurred";
        break;
    }
    return error;
}

} // namespace gx::http
