#pragma once

#include "db/pool.h"
#include "jobs/job_runner.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace gx::sites {

// The jobsite tab promises that a tag whose programming on the admin phone
// was never finished is cleared after a day. A background job: a round at
// start and then every hour, each clearing what the rule in SQL
// (app.site_tags_clear_pending) finds older than a day at the job's clock.
class PendingTagCleanup
{
public:
    PendingTagCleanup(db::Pool &pool, jobs::Clock &clock);
    ~PendingTagCleanup();
    PendingTagCleanup(const PendingTagCleanup &) = delete;
    PendingTagCleanup &operator=(const PendingTagCleanup &) = delete;

    void start();
    // Waits for a round in progress to end; before the pool closes.
    void stop();
    // One round now, on the calling thread (tests, and commands that run it).
    jobs::RoundOutcome runOnce();
    // The tags the last round cleared.
    int lastCleared() const { return m_round.lastCleared; }

private:
    class Round final : public jobs::Job
    {
    public:
        std::string name() const override { return "pending site tags"; }
        std::string roundName() const override { return "the clearing"; }
        std::chrono::seconds pause() const override { return std::chrono::hours(1); }
        std::optional<std::string> round(db::Connection &conn, jobs::Clock::TimePoint now) override;
        std::atomic<int> lastCleared = 0;
    };

    Round m_round;
    jobs::JobRunner m_runner;
};

} // namespace gx::sites
