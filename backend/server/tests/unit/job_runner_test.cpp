#include "jobs/job_runner.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace gx::jobs {
namespace {

using namespace std::chrono_literals;

// The test cluster of `./gx test`, as its superuser: advisory locks need
// nothing of the app's schema.
std::string testDatabase()
{
    const char *root = std::getenv("GX_TEST_PGROOT");
    const char *port = std::getenv("GX_TEST_PGPORT");
    if (!root || !port)
        return {};
    return std::string("host='") + root + "/sock' port=" + port + " user=postgres dbname=postgres";
}

class RecordingJob final : public Job
{
public:
    // Each test has a lock of its own: ctest runs them side by side.
    explicit RecordingJob(std::string name) : m_name(std::move(name)) {}
    std::string name() const override { return m_name; }
    std::chrono::seconds pause() const override { return 60s; }
    std::optional<std::string> round(db::Connection &, Clock::TimePoint now) override
    {
        std::lock_guard guard(m_mutex);
        m_seen.push_back(now);
        return m_failure;
    }
    std::vector<Clock::TimePoint> seen() const
    {
        std::lock_guard guard(m_mutex);
        return m_seen;
    }
    void failWith(std::optional<std::string> failure)
    {
        std::lock_guard guard(m_mutex);
        m_failure = std::move(failure);
    }

private:
    std::string m_name;
    mutable std::mutex m_mutex;
    std::vector<Clock::TimePoint> m_seen;
    std::optional<std::string> m_failure;
};

class JobRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        url = testDatabase();
        ASSERT_FALSE(url.empty()) << "run through ./gx test server: it gives the test cluster";
        pool = std::make_unique<db::Pool>(url, 2, 5000);
    }

    std::string url;
    std::unique_ptr<db::Pool> pool;
    ManualClock clock{Clock::TimePoint{} + std::chrono::hours(24 * 20'000)};
    RecordingJob job{std::string("job runner test: ") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(JobRunnerTest, RunsARoundUnderTheJobsLockAndLeavesItToTheOtherServerWhileItHoldsIt)
{
    JobRunner runner(job, *pool, clock);
    EXPECT_EQ(runner.runOnce(), RoundOutcome::Done);

    // Another server process holds the job's lock: this one does nothing.
    auto other = db::Pool(url, 1, 5000).connect();
    ASSERT_TRUE(other);
    auto locked = other->exec("select pg_advisory_lock(hashtextextended($1, 0))", {jobLockName(job.name())});
    ASSERT_EQ(PQresultStatus(locked.get()), PGRES_TUPLES_OK);
    EXPECT_EQ(runner.runOnce(), RoundOutcome::Busy);
    EXPECT_EQ(job.seen().size(), 1u);

    other->exec("select pg_advisory_unlock(hashtextextended($1, 0))", {jobLockName(job.name())});
    EXPECT_EQ(runner.runOnce(), RoundOutcome::Done);
    EXPECT_EQ(job.seen().size(), 2u);

    // The lock went back after each round: the other process can take it.
    auto again =
        other->exec("select pg_try_advisory_lock(hashtextextended($1, 0))", {jobLockName(job.name())});
    EXPECT_STREQ(PQgetvalue(again.get(), 0, 0), "t");
}

TEST_F(JobRunnerTest, RunsAtStartThenEveryPauseOfItsClockOrWhenWoken)
{
    JobRunner runner(job, *pool, clock);
    const auto start = clock.now();
    runner.start();
    ASSERT_TRUE(runner.waitForRounds(1, 10s));

    // Less than the pause: no round.
    clock.advance(59s);
    EXPECT_FALSE(runner.waitForRounds(2, 150ms));
    clock.advance(1s);
    ASSERT_TRUE(runner.waitForRounds(2, 10s));

    // A wake runs a round without the clock moving.
    runner.wake();
    ASSERT_TRUE(runner.waitForRounds(3, 10s));
    runner.stop();

    auto seen = job.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], start);
    EXPECT_EQ(seen[1], start + 60s);
    EXPECT_EQ(seen[2], start + 60s);
}

TEST_F(JobRunnerTest, KeepsRunningAfterAFailedRoundOrALostDatabase)
{
    JobRunner runner(job, *pool, clock);
    job.failWith("the feed answered 503");
    EXPECT_EQ(runner.runOnce(), RoundOutcome::Failed);
    job.failWith(std::nullopt);
    EXPECT_EQ(runner.runOnce(), RoundOutcome::Done);

    db::Pool nowhere("host=/nonexistent port=1 user=postgres dbname=postgres connect_timeout=1", 1, 5000);
    JobRunner lost(job, nowhere, clock);
    EXPECT_EQ(lost.runOnce(), RoundOutcome::NoConnection);
}

TEST_F(JobRunnerTest, StopsPromptlyWhileWaitingOnAClockThatNeverMoves)
{
    JobRunner runner(job, *pool, clock);
    runner.start();
    ASSERT_TRUE(runner.waitForRounds(1, 10s));
    const auto before = std::chrono::steady_clock::now();
    runner.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

} // namespace
} // namespace gx::jobs
