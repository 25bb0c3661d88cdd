#pragma once

#include "db/connection.h"
#include "http/message.h"

#include <optional>
#include <string>
#include <utility>

namespace gx::db {
class Pool;
}

namespace gx::http {

// The services behind the server. Each has its clients, and its clients read
// failures in the service's own shape.
enum class Service
{
    Rest,     // {"code","message","details","hint"}
    Auth,     // {"code","message"} for clients that send an API version date,
              // else {"code":status,"error_code","msg"}
    OAuth,    // the few OAuth paths of auth: {"error","error_description"}
    Storage,  // {"statusCode","code","error","message"}, HTTP 400 unless 500 or 503
    Function, // an edge function's own failure: {"error","code"}
    Gateway,  // answers from in front of the services: {"code","message","hint"},
              // each there only when it has a value
};

// A failed answer, whatever service gives it.
struct ApiError
{
    ApiError() = default;
    ApiError(int status, std::string code, std::string message,
             std::optional<std::string> details = std::nullopt,
             std::optional<std::string> hint = std::nullopt)
        : status(status), code(std::move(code)), message(std::move(message)), details(std::move(details)),
          hint(std::move(hint))
    {
    }

    // What went wrong as an HTTP status. Storage sends it as "statusCode"
    // and most of its failures as HTTP 400.
    int status = 500;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
    // Storage's short name beside the code ("error"); empty: the code.
    std::string name;
    // A refusal on purpose rather than a fault: the SQLSTATE a database
    // function raised, or the status of a request the server does not take.
    // The log tells the two apart.
    std::string refusal;
    std::optional<int> retryAfterSeconds;
    // What the log says about a fault beyond the request line; never sent.
    std::string logText;

    ApiError named(std::string shortName) &&
    {
        name = std::move(shortName);
        return std::move(*this);
    }
};

// Writes `error` into `response` in the shape of `service`. `request` is the
// one being answered (the auth shape depends on its headers).
void writeError(Response &response, Service service, const ApiError &error, const Request &request);

// The causes every service meets, each decided here once.

// The database cannot be reached: 503 with one sentence and Retry-After.
ApiError databaseGone(Service service);
// No pooled connection came in time (or none could be made because the
// database is gone).
ApiError noConnection(Service service, const db::Pool &pool);
// A failed statement: the service's status for its SQLSTATE, a refusal
// raised on purpose marked as one, a fault logged. `anonymous` is whether
// the request ran as the anonymous role (REST answers a denied right 401
// then, 403 otherwise).
ApiError databaseError(Service service, const db::DbError &error, bool anonymous = false);
// Something the server cannot explain to the caller: 500, and `logText` in
// the log.
ApiError serverFault(Service service, std::string logText);

} // namespace gx::http
