#pragma once

#include "auth/jwt.h"
#include "http/cors.h"
#include "http/message.h"
#include "services.h"

#include <optional>
#include <string>
#include <variant>

namespace gx::http {

// Percent-decodes one path part; refuses NUL bytes and broken escapes.
std::optional<std::string> decodePathSegment(std::string_view raw);

// Who the Authorization header says the caller is. The publishable key as
// bearer (what a client sends before sign-in) means the anonymous role.
std::variant<Identity, auth::JwtError> identify(const Request &request, const Config &config);

class Router
{
public:
    explicit Router(Services &services);
    Response handle(const Request &request);

private:
    void route(const Request &request, Response &response);

    Services &m_services;
    Cors m_cors;
};

} // namespace gx::http
