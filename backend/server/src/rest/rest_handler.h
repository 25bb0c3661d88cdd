#pragma once

#include "http/message.h"
#include "services.h"

namespace gx::rest {

// /rest/v1/{table} and /rest/v1/rpc/{name}; `rest` is the path after /rest/v1/.
void handleRest(Services &services, const Identity &who, const http::Request &request,
                http::Response &response, const std::string &rest);

} // namespace gx::rest
