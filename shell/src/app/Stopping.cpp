#include "app/Stopping.h"

#include <atomic>
#include <thread>

namespace gx {

namespace {

std::atomic<bool> stopping{false};
constexpr std::chrono::milliseconds pollInterval{20};

} // namespace

void beginStopping()
{
    stopping.store(true);
}

bool isStopping()
{
    return stopping.load();
}

bool waitUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready())
            return true;
        if (isStopping())
            return false;
        if (limit.count() > 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

} // namespace gx
