#pragma once

#include "http/message.h"
#include "services.h"

#include <string>

namespace gx::functions {

// /functions/v1/{name}: JSON in, JSON out. Each edge function is one entry
// of the dispatch table; its rules live in SQL.
void handleFunction(Services &services, const Identity &who, const http::Request &request,
                    http::Response &response, const std::string &name);

} // namespace gx::functions
