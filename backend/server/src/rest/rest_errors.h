#pragma once

#include "db/pg_error.h"
#include "db/pool.h"
#include "http/message.h"

namespace gx::rest {

// The REST answer for a database error: the hosted service's status and
// {code,message,details,hint}.
void answerDbError(http::Response &response, const db::DbError &error, bool anonymous);

// No connection came: 503 with one sentence while the database is gone,
// else the pool's time-out.
void answerNoConnection(http::Response &response, const db::Pool &pool);

} // namespace gx::rest
