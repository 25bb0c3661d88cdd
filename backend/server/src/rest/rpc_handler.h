#pragma once

#include "http/message.h"
#include "services.h"

namespace gx::rest {

void handleRpc(Services &services, const Identity &who, const http::Request &request,
               http::Response &response, const std::string &name);

} // namespace gx::rest
