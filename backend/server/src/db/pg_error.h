#pragma once

#include "db/connection.h"

namespace gx::db {

// The HTTP status the hosted REST service gives a database error. A privilege
// error is 401 for the anonymous role and 403 for a signed-in one.
int httpStatusFor(const DbError &error, bool anonymous);

// The database is gone or going (connection failures, shutdown, restart).
bool meansUnreachable(const DbError &error);

// A refusal a database function raised on purpose (RAISE in PL/pgSQL and
// the codes the functions agree on), as opposed to a fault.
bool isRefusal(const DbError &error);

} // namespace gx::db
