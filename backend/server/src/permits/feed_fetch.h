#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <variant>

namespace gx::permits {

// How long and how much one feed read may take.
struct FetchLimits
{
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);
    std::size_t maxBytes = 32 * 1024 * 1024;
};

struct Fetched
{
    std::string body;
    std::string contentType;
};

// Reads a feed's export over HTTP or HTTPS with libcurl: certificates
// checked, at most three redirects and only to http or https, the time and
// size limits kept. Answers the body of a 200 answer, or one sentence saying
// why there is none (no answer, the time ran out, an error status, a body
// cut short or too large).
std::variant<Fetched, std::string> fetchFeed(const std::string &url, const FetchLimits &limits);

// Once per program, before any thread fetches.
void initFetching();

} // namespace gx::permits
