#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace gx::jobs {

// The time the background jobs see. The server runs on the wall clock;
// tests hold a manual one and move it, so a schedule across a day (or a
// daylight-saving change) runs in milliseconds and never sleeps.
class Clock
{
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // With `lock` held on `changed`'s mutex: waits until this clock reaches
    // `deadline` or `done()` answers true; `done` is asked whenever
    // `changed` is notified.
    virtual void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                           TimePoint deadline, const std::function<bool()> &done) = 0;
};

class SystemClock final : public Clock
{
public:
    TimePoint now() const override;
    void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &changed, TimePoint deadline,
                   const std::function<bool()> &done) override;
};

// A clock that stands still until a test moves it; every wait on it wakes
// when it moves.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(TimePoint start);
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    TimePoint now() const override;
    void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &changed, TimePoint deadline,
                   const std::function<bool()> &done) override;

    void set(TimePoint when);
    void advance(std::chrono::system_clock::duration by);

private:
    struct Waiter
    {
        std::mutex *mutex;
        std::condition_variable *changed;
    };
    void wakeWaiters();

    mutable std::mutex m_mutex;
    TimePoint m_now;
    std::vector<Waiter> m_waiters;
};

// A moment as "2026-12-19T14:00:00Z", the form the database reads.
std::string isoUtc(Clock::TimePoint when);

} // namespace gx::jobs
