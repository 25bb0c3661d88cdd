#pragma once

#include "http/message.h"
#include "rest/query_builder.h"
#include "services.h"

#include <boost/json/value.hpp>

namespace gx::rest {

void handleRpc(Services &services, const Identity &who, const http::Request &request,
               http::Response &response, const std::string &name);

// The one function of the catalogue that a call of `name` with `body` (its
// arguments by name) means, or the hosted service's refusal.
Built<const db::Function *> findFunction(const db::Catalogue &cat, const std::string &name,
                                         const boost::json::value &body);

// The statement that calls `fn` with `body`: it answers one row with the
// result as JSON text (null for void).
Statement buildCall(const db::Function &fn, const boost::json::value &body);

} // namespace gx::rest
