#pragma once

#include "db/connection.h"
#include "db/pool.h"
#include "jobs/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace gx::jobs {

// One kind of background work of the server: the field photo check, the
// permit scans, the mail sender, the morning reminder. A round takes its
// work from the database (the rows that are due, as the rules in SQL say)
// and marks it done in the same transactions, so a round that follows
// another server's round finds nothing left to do twice.
class Job
{
public:
    virtual ~Job() = default;
    // A short name for the log and for the database lock ("permit scan").
    virtual std::string name() const = 0;
    // What the log calls one round ("the scan"), in "permit scan: the scan
    // failed and runs again in the next round: …".
    virtual std::string roundName() const { return "the round"; }
    // How long after a round the next one starts, unless woken earlier.
    virtual std::chrono::seconds pause() const = 0;
    // One round at `now` (the runner's clock: the rules must take the time
    // from here, never from their own clock), on a connection that holds
    // this job's lock. Answers why it failed, or nullopt.
    virtual std::optional<std::string> round(db::Connection &conn, Clock::TimePoint now) = 0;
};

enum class RoundOutcome
{
    Done,
    Failed,
    // Another server process was running this job's round: nothing done.
    Busy,
    NoConnection,
};

// Runs one job on a thread of its own: a first round at start, then one a
// pause after the last one began (by the runner's clock), or soon after a
// wake. Each round holds a PostgreSQL advisory
// lock named after the job, on a connection of the pool's blocking share,
// so two server processes against one database never run the same job at
// once and requests never wait for it. A round that fails is logged once
// while it keeps failing the same way, and the next round tries again.
class JobRunner
{
public:
    JobRunner(Job &job, db::Pool &pool, Clock &clock);
    ~JobRunner();
    JobRunner(const JobRunner &) = delete;
    JobRunner &operator=(const JobRunner &) = delete;

    void start();
    // Lets a round in progress end, then stops; before the pool closes.
    void stop();
    // Runs a round soon. Never waits.
    void wake();

    // One round on the calling thread, exactly as the runner's thread runs
    // it (for tests and for commands that run a job now).
    RoundOutcome runOnce();
    // The rounds run so far, and a wait (in real time) until there are at
    // least `count`; false when `limit` passed first.
    int roundsRun() const { return m_rounds.load(); }
    bool waitForRounds(int count, std::chrono::milliseconds limit);

private:
    void run();
    RoundOutcome runRound(Clock::TimePoint now);
    void report(RoundOutcome outcome, const std::string &failure);

    Job &m_job;
    db::Pool &m_pool;
    Clock &m_clock;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_roundDone;
    bool m_woken = false;
    bool m_stopping = false;
    std::atomic<int> m_rounds = 0;
    std::string m_lastFailure;
};

// The advisory lock key of a job's name, the same in every server process.
std::string jobLockName(const std::string &jobName);

} // namespace gx::jobs
