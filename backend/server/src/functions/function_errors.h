#pragma once

#include "db/pool.h"
#include "http/message.h"

#include <string>

namespace gx::functions {

// An edge function's failure: {"error": sentence, "code": code}.
void answerFailure(http::Response &response, int status, const std::string &code, const std::string &message);

// A refusal raised by a database function keeps its SQLSTATE as the code and
// its sentence (42501 → 403, P0002 → 404, 22023 and other refusals → 400);
// a database that is gone answers 503, anything else is a logged fault.
void answerDbError(http::Response &response, const db::DbError &error);

// No connection came from the pool.
void answerNoConnection(http::Response &response, const db::Pool &pool);

// Something the function cannot explain to the caller: logged, 500.
void answerFault(http::Response &response, const std::string &logText);

} // namespace gx::functions
