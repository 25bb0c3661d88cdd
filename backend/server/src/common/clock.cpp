#include "common/clock.h"

#include <chrono>
#include <ctime>

namespace gx::clock {
namespace {

std::string formatUtc(std::int64_t unixSeconds, const char *format)
{
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

} // namespace

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string isoUtc(std::int64_t unixSeconds)
{
    return formatUtc(unixSeconds, "%Y-%m-%dT%H:%M:%SZ");
}

std::string httpDate(std::int64_t unixSeconds)
{
    return formatUtc(unixSeconds, "%a, %d %b %Y %H:%M:%S GMT");
}

} // namespace gx::clock
