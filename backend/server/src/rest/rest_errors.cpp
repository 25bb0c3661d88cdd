#include "rest/rest_errors.h"

#include "common/json_util.h"

namespace gx::rest {

void answerDbError(http::Response &response, const db::DbError &error, bool anonymous)
{
    int status = db::httpStatusFor(error, anonymous);
    if (db::meansUnreachable(error)) {
        response.json(503, restErrorBody("PGRST001", db::unreachableSentence));
        response.set("Retry-After", "5");
        return;
    }
    // The detail of a key conflict quotes the row that is in the way, which
    // may belong to another company and be hidden from the caller.
    bool hidesRow = error.sqlstate == "23505" || error.sqlstate == "23503";
    response.json(status, restErrorBody(error.sqlstate, error.message,
                                        hidesRow ? std::nullopt : error.details, error.hint));
    if (status == 401)
        response.set("WWW-Authenticate", "Bearer");
    if (db::isRefusal(error))
        response.refusal = error.sqlstate;
}

void answerNoConnection(http::Response &response, const db::Pool &pool)
{
    if (pool.unreachable()) {
        response.json(503, restErrorBody("PGRST001", db::unreachableSentence));
        response.set("Retry-After", "5");
        return;
    }
    response.json(504, restErrorBody("PGRST003", "Timed out acquiring connection from connection pool."));
}

} // namespace gx::rest
