#include "jobs/clock.h"

#include "common/clock.h"

#include <algorithm>

namespace gx::jobs {

Clock::TimePoint SystemClock::now() const
{
    return std::chrono::system_clock::now();
}

void SystemClock::waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                            TimePoint deadline, const std::function<bool()> &done)
{
    // Waited on the steady clock: a wall clock set back by the system must
    // not stretch the wait, and one set forward must not end it early.
    auto left = deadline - now();
    if (left <= Clock::TimePoint::duration::zero())
        return;
    changed.wait_until(lock, std::chrono::steady_clock::now() + left, done);
}

ManualClock::ManualClock(TimePoint start) : m_now(start) {}

Clock::TimePoint ManualClock::now() const
{
    std::lock_guard guard(m_mutex);
    return m_now;
}

void ManualClock::waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                            TimePoint deadline, const std::function<bool()> &done)
{
    {
        std::lock_guard guard(m_mutex);
        m_waiters.push_back({lock.mutex(), &changed});
    }
    changed.wait(lock, [&] { return done() || now() >= deadline; });
    std::lock_guard guard(m_mutex);
    auto found = std::find_if(m_waiters.begin(), m_waiters.end(),
                              [&](const Waiter &waiter) { return waiter.changed == &changed; });
    if (found != m_waiters.end())
        m_waiters.erase(found);
}

void ManualClock::set(TimePoint when)
{
    {
        std::lock_guard guard(m_mutex);
        m_now = when;
    }
    wakeWaiters();
}

void ManualClock::advance(std::chrono::system_clock::duration by)
{
    {
        std::lock_guard guard(m_mutex);
        m_now += by;
    }
    wakeWaiters();
}

void ManualClock::wakeWaiters()
{
    std::vector<Waiter> waiters;
    {
        std::lock_guard guard(m_mutex);
        waiters = m_waiters;
    }
    for (const auto &waiter : waiters) {
        // Taking the waiter's mutex first means it is either still before
        // its check (and sees the new time) or already waiting (and gets the
        // notification): the move is never missed in between.
        {
            std::lock_guard held(*waiter.mutex);
        }
        waiter.changed->notify_all();
    }
}

std::string isoUtc(Clock::TimePoint when)
{
    return clock::isoUtc(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
}

} // namespace gx::jobs
