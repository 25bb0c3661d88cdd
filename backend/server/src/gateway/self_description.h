#pragma once

#include "http/message.h"
#include "services.h"

#include <string>

namespace gx::gateway {

// GET /auth/v1/settings: the sign-in settings the hosted service answers
// there, and beside them what this backend is ("gantrex": its kind, and for
// an office backend whether it still waits for its first start). The page
// reads it before anyone signs in; the hosted service's answer has no
// "gantrex" part, which the page takes for production.
void describeBackend(Services &services, const Identity &who, const http::Request &request,
                     http::Response &response, const std::string &rest);

} // namespace gx::gateway
