#pragma once

#include "auth/jwt.h"
#include "http/cors.h"
#include "http/handler.h"
#include "http/message.h"
#include "services.h"

#include <memory>
#include <string>
#include <variant>

namespace gx::gateway {

// Who the Authorization header says the caller is. The publishable key as
// bearer (what a client sends before sign-in) means the anonymous role.
std::variant<Identity, auth::JwtError> identify(const http::Request &request, const Config &config);

// How large a body each kind of request may send.
struct BodyLimits
{
    std::size_t json = 1024 * 1024 + 4096;
    std::size_t auth = 64 * 1024;
    std::size_t upload = 25 * 1024 * 1024;
};

struct Route;

// The router's decision on a request's header: the route, the caller and
// the path after the route's prefix (still encoded).
struct RouteAdmission : http::Admission
{
    const Route *route = nullptr;
    std::string rest;
    Identity who;
};

// The services behind one listener: the route table, who may call each
// route, CORS, and the log line of every answer.
class Router : public http::RequestHandler
{
public:
    Router(Services &services, BodyLimits limits);
    // A client without the key or with a bad token never gets to send a body.
    std::unique_ptr<http::Admission> admit(const http::Request &request) const override;
    http::Response handle(const http::Request &request, const http::Admission &admission) override;

private:
    // /health and /: the server answers, and says whether the database does.
    void health(http::Response &response);

    Services &m_services;
    BodyLimits m_limits;
    http::Cors m_cors;
};

} // namespace gx::gateway
