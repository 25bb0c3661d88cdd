#pragma once

#include "auth/jwt.h"
#include "http/cors.h"
#include "http/message.h"
#include "services.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace gx::http {

// Percent-decodes one path part; refuses NUL bytes and broken escapes.
std::optional<std::string> decodePathSegment(std::string_view raw);

// Who the Authorization header says the caller is. The publishable key as
// bearer (what a client sends before sign-in) means the anonymous role.
std::variant<Identity, auth::JwtError> identify(const Request &request, const Config &config);

// The transaction settings of a request made by `who`.
db::Settings settingsOf(const Identity &who, const Request &request, db::Access access);

// How large a body each kind of request may send.
struct BodyLimits
{
    std::size_t json = 1024 * 1024 + 4096;
    std::size_t auth = 64 * 1024;
    std::size_t upload = 25 * 1024 * 1024;
};

struct Route;

// What the router decides from the request line and headers alone, before
// a byte of the body is read: a client without the key or with a bad token
// never gets to send one.
struct Admission
{
    const Route *route = nullptr;
    std::string rest; // the path after the route's prefix, still encoded
    Identity who;
    std::size_t bodyLimit = 0;
    std::optional<Response> refusal;
};

class Router
{
public:
    Router(Services &services, BodyLimits limits);
    // `request` has no body yet.
    Admission admit(const Request &request) const;
    // `request` now has its body; `admission` is what admit() answered for it.
    Response handle(const Request &request, const Admission &admission);

private:
    // /health and /: the server answers, and says whether the database does.
    void health(Response &response);

    Services &m_services;
    BodyLimits m_limits;
    Cors m_cors;
};

} // namespace gx::http
