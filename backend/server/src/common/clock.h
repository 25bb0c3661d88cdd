#pragma once

#include <cstdint>
#include <string>

namespace gx::clock {

// Seconds since 1970 on the wall clock, as tokens and links carry them.
std::int64_t unixNow();

// 2026-12-15T10:46:34Z
std::string isoUtc(std::int64_t unixSeconds);

// Tue, 15 Dec 2026 10:46:34 GMT, as HTTP headers carry dates.
std::string httpDate(std::int64_t unixSeconds);

} // namespace gx::clock
