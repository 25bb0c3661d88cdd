#pragma once

#include "http/message.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace gx::http {

// What is decided from the request line and headers alone, before a byte of
// the body is read: how much body the request may send and where it goes,
// or the answer that refuses it. A handler keeps its own decisions in a type
// derived from this.
struct Admission
{
    virtual ~Admission() = default;
    std::size_t bodyLimit = 0;
    // When set, the body is written to a new file in this folder as it
    // arrives (Request::bodyFile) and never held in memory.
    std::string bodyFolder;
    std::optional<Response> refusal;
};

// What the server hands each request to.
class RequestHandler
{
public:
    virtual ~RequestHandler() = default;
    // `request` has no body yet. Runs as part of the request, so it may ask
    // the database (whether the caller may write where a body is going).
    virtual std::unique_ptr<Admission> admit(const Request &request) const = 0;
    // `request` now has its body, unless `admission` refused it; then the
    // answer is the refusal (with whatever the handler adds to every answer).
    virtual Response handle(const Request &request, const Admission &admission) = 0;
};

} // namespace gx::http
