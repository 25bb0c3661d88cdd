#pragma once

#include "http/message.h"

#include <string>
#include <vector>

namespace gx::http {

// Cross-origin rules: only the page's own origins get the headers that let
// a browser read an answer. Requests without an Origin (programs) are
// untouched.
class Cors
{
public:
    explicit Cors(std::vector<std::string> allowedOrigins) : m_allowed(std::move(allowedOrigins)) {}

    bool allowed(std::string_view origin) const;
    // Answers a preflight (OPTIONS) fully.
    void preflight(const Request &request, Response &response) const;
    // Adds the headers an allowed origin needs on an ordinary answer.
    void decorate(const Request &request, Response &response) const;

private:
    std::vector<std::string> m_allowed;
};

} // namespace gx::http
