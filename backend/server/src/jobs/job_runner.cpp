#include "jobs/job_runner.h"

#include "common/log.h"

namespace gx::jobs {
namespace {

// Holds the job's lock on a connection for the length of a round. The lock
// is the session's, so it spans the round's transactions, and it goes with
// the connection if the server dies in the middle.
class HeldLock
{
public:
    HeldLock(db::Connection &conn, const std::string &name) : m_conn(conn), m_name(name)
    {
        auto result = m_conn.exec("select pg_try_advisory_lock(hashtextextended($1, 0))", {m_name});
        m_failed = !result || PQresultStatus(result.get()) != PGRES_TUPLES_OK;
        m_held = !m_failed && PQntuples(result.get()) == 1 && PQgetvalue(result.get(), 0, 0)[0] == 't';
    }
    ~HeldLock()
    {
        if (m_held && m_conn.healthy())
            m_conn.exec("select pg_advisory_unlock(hashtextextended($1, 0))", {m_name});
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    bool held() const { return m_held; }
    bool failed() const { return m_failed; }

private:
    db::Connection &m_conn;
    std::string m_name;
    bool m_held = false;
    bool m_failed = false;
};

} // namespace

std::string jobLockName(const std::string &jobName)
{
    return "gx job: " + jobName;
}

JobRunner::JobRunner(Job &job, db::Pool &pool, Clock &clock) : m_job(job), m_pool(pool), m_clock(clock) {}

JobRunner::~JobRunner()
{
    stop();
}

void JobRunner::start()
{
    m_thread = std::thread([this] { run(); });
}

void JobRunner::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void JobRunner::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_changed.notify_all();
}

bool JobRunner::waitForRounds(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_roundDone.wait_for(lock, limit, [&] { return m_rounds.load() >= count; });
}

RoundOutcome JobRunner::runOnce()
{
    return runRound(m_clock.now());
}

RoundOutcome JobRunner::runRound(Clock::TimePoint now)
{
    RoundOutcome outcome;
    std::string failure;
    auto lease = m_pool.acquire(std::chrono::seconds(5));
    if (!lease) {
        outcome = RoundOutcome::NoConnection;
        failure = m_pool.unreachable() ? "the database cannot be reached" : "no database connection was free";
    } else {
        HeldLock lock(**lease, jobLockName(m_job.name()));
        if (lock.failed()) {
            outcome = RoundOutcome::Failed;
            failure = "the job's lock could not be asked for";
        } else if (!lock.held()) {
            outcome = RoundOutcome::Busy;
        } else if (auto problem = m_job.round(**lease, now)) {
            outcome = RoundOutcome::Failed;
            failure = *problem;
        } else {
            outcome = RoundOutcome::Done;
        }
    }
    report(outcome, failure);
    {
        std::lock_guard guard(m_mutex);
        ++m_rounds;
    }
    m_roundDone.notify_all();
    return outcome;
}

void JobRunner::report(RoundOutcome outcome, const std::string &failure)
{
    switch (outcome) {
    case RoundOutcome::Done:
        if (!m_lastFailure.empty())
            logLine(m_job.name() + ": " + m_job.roundName() + " works again");
        m_lastFailure.clear();
        return;
    case RoundOutcome::Busy:
        return;
    case RoundOutcome::Failed:
    case RoundOutcome::NoConnection:
        if (failure != m_lastFailure)
            logLine(m_job.name() + ": " + m_job.roundName() +
                    " failed and runs again in the next round: " + failure);
        m_lastFailure = failure;
        return;
    }
}

void JobRunner::run()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_woken = false;
        }
        const auto began = m_clock.now();
        runRound(began);
        std::unique_lock lock(m_mutex);
        const auto due = began + m_job.pause();
        m_clock.waitUntil(lock, m_changed, due, [this] { return m_woken || m_stopping; });
        if (m_stopping)
            return;
    }
}

} // namespace gx::jobs
