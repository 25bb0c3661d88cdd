#include "functions/function_errors.h"

#include "common/json_util.h"
#include "common/log.h"
#include "db/pg_error.h"

namespace gx::functions {

void answerFailure(http::Response &response, int status, const std::string &code, const std::string &message)
{
    response.json(status, "{\"error\":" + jsonString(message) + ",\"code\":" + jsonString(code) + "}");
}

void answerDbError(http::Response &response, const db::DbError &error)
{
    if (db::meansUnreachable(error)) {
        answerFailure(response, 503, "503", db::unreachableSentence);
        return response.set("Retry-After", "5");
    }
    const std::string &state = error.sqlstate;
    if (state == "PT401")
        return answerFailure(response, 401, "session_expired", "Your sign-in expired. Sign in again.");
    if (state == "57014")
        return answerFailure(response, 504, "57014", "The database took too long. Try again.");
    if (!db::isRefusal(error))
        return answerFault(response, "function: database error " + state + ": " + error.message);
    int status = state == "42501" ? 403 : state == "P0002" ? 404 : 400;
    answerFailure(response, status, state, error.message);
    response.refusal = state;
}

void answerNoConnection(http::Response &response, const db::Pool &pool)
{
    if (pool.unreachable()) {
        answerFailure(response, 503, "503", db::unreachableSentence);
        return response.set("Retry-After", "5");
    }
    answerFailure(response, 503, "503", "The backend is busy. Try again in a moment.");
}

void answerFault(http::Response &response, const std::string &logText)
{
    logLimited("function fault", "error: " + logText);
    answerFailure(response, 500, "500", "Something went wrong on the server. Try again later.");
}

} // namespace gx::functions
