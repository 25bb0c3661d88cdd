#pragma once

#include "db/pool.h"
#include "http/message.h"

namespace gx::db {

// The HTTP status the hosted REST service gives a database error. A privilege
// error is 401 for the anonymous role and 403 for a signed-in one.
int httpStatusFor(const DbError &error, bool anonymous);

// The REST answer for a database error: status, {code,message,details,hint}.
void answerDbError(http::Response &response, const DbError &error, bool anonymous);

} // namespace gx::db
