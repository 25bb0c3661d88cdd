#include "auth/auth_handler.h"

namespace gx::auth {

void handleAuth(Services &, const http::Request &, http::Response &response, const std::string &)
{
    response.json(404, R"({"code":"not_found","message":"not found"})");
}

} // namespace gx::auth
