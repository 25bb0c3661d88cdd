#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace gx::permits {

using TimePoint = std::chrono::system_clock::time_point;

// The time the scan job goes by. The server uses the wall clock; tests move
// a clock of their own through a day instead of sleeping through it.
class ScanClock
{
public:
    virtual ~ScanClock() = default;
    virtual TimePoint now() const = 0;
    // Waits on `changed` (with `lock` held) until `until` has come by this
    // clock or `done()` holds.
    virtual void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                           TimePoint until, const std::function<bool()> &done) = 0;
};

class WallClock final : public ScanClock
{
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &changed, TimePoint until,
                   const std::function<bool()> &done) override
    {
        changed.wait_until(lock, until, done);
    }
};

} // namespace gx::permits
