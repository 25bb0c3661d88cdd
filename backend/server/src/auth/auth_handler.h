#pragma once

#include "http/message.h"
#include "services.h"

#include <string>

namespace gx::auth {

// /auth/v1/…: password sign-in, e-mail codes, refresh, sign-out.
void handleAuth(Services &services, const http::Request &request, http::Response &response,
                const std::string &rest);

} // namespace gx::auth
