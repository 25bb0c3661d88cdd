// The permit scan against a real database (GX_TEST_DATABASE_URL, a copy of
// the seeded template that the permits suite makes) and a local feed server:
// real HTTP reading, an error status, a feed that does not answer in time, a
// body cut short, and a clock of the test's own taken through a day.
#include "permits/feed_stand_in.h"
#include "permits/permit_scan.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace gx::permits {
namespace {

using namespace std::chrono_literals;

std::string sample(const std::string &name)
{
    std::ifstream in(std::string(GX_PERMIT_SAMPLES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// 2026-07-01 at the given Pacific daylight time (UTC-7).
jobs::Clock::TimePoint pacific(int hour, int minute = 0)
{
    return jobs::Clock::TimePoint(std::chrono::seconds(1782864000 + (hour + 7) * 3600 + minute * 60));
}

class PermitScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *url = std::getenv("GX_TEST_DATABASE_URL");
        if (!url)
            GTEST_FAIL() << "GX_TEST_DATABASE_URL is not set: run these tests with ./gx test permits";
        m_pool = std::make_unique<db::Pool>(url, 2, 60000);
        ASSERT_TRUE(m_pool->connect());
        // Only this test's feed is scanned.
        exec("update public.permit_sources set enabled = false");
        exec("insert into public.permit_sources (id, city, format, page_url) values ('gx-scan-test', "
             "'Vancouver', "
             "'ods_json', 'https://city.example.test/{permit_number}') on conflict (id) do update set "
             "enabled = true, "
             "last_scan_at = null, last_success_at = null, failing_since = null, state = 'ok'");
        exec("delete from public.permits where source_id = 'gx-scan-test'");
        exec("delete from public.permit_scans where source_id = 'gx-scan-test'");
        m_feed = std::make_unique<FeedStandIn>([this](const std::string &) {
            std::lock_guard lock(m_replyMutex);
            return m_reply;
        });
        m_address = m_feed->start();
        ASSERT_FALSE(m_address.empty());
    }

    void TearDown() override
    {
        if (m_feed)
            m_feed->stop();
    }

    std::string exec(const std::string &sql)
    {
        auto conn = m_pool->connect();
        conn->exec("set role service_role");
        auto result = conn->exec(sql);
        EXPECT_TRUE(result && (PQresultStatus(result.get()) == PGRES_COMMAND_OK ||
                               PQresultStatus(result.get()) == PGRES_TUPLES_OK))
            << sql << ": " << (result ? PQresultErrorMessage(result.get()) : "no result");
        return result && PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
    }

    void answer(StandInReply reply)
    {
        std::lock_guard lock(m_replyMutex);
        m_reply = std::move(reply);
    }

    ScanSettings settings(std::chrono::milliseconds timeout = 5s)
    {
        ScanSettings s;
        s.feedUrls["gx-scan-test"] = m_address + "/gx-scan-test";
        s.fetch.timeout = timeout;
        s.fetch.connectTimeout = 2s;
        return s;
    }

    // One scan of every enabled feed (only this test's), as `./gx permits scan` runs it.
    FeedScan scanNow(PermitScan &scan, jobs::JobRunner &runner)
    {
        EXPECT_EQ(runner.runOnce(), jobs::RoundOutcome::Done);
        auto scans = scan.lastScans();
        EXPECT_EQ(scans.size(), 1u);
        return scans.empty() ? FeedScan{} : scans[0];
    }

    std::unique_ptr<db::Pool> m_pool;
    std::unique_ptr<FeedStandIn> m_feed;
    std::string m_address;
    std::mutex m_replyMutex;
    StandInReply m_reply;
};

TEST_F(PermitScanTest, ReadsAFeedOverHttpAndKeepsItWhenLaterReadsFail)
{
    jobs::SystemClock clock;
    PermitScan scan(settings(1500ms), true);
    jobs::JobRunner runner(scan, *m_pool, clock);
    answer({200, "application/json", sample("vancouver.json"), 0, false});
    auto good = scanNow(scan, runner);
    EXPECT_TRUE(good.ok) << good.error;
    EXPECT_GT(good.added, 200);
    EXPECT_EQ(good.skipped, 2);
    const auto kept = exec("select count(*) from public.permits where source_id = 'gx-scan-test'");
    EXPECT_EQ(std::to_string(good.added), kept);

    struct Fault
    {
        const char *why;
        StandInReply reply;
        std::string error;
    };
    const Fault faults[] = {
        {"an error status",
         {500, "text/plain", "Internal error", 0, false},
         "The feed answered with status 500."},
        {"a body cut short",
         {200, "application/json", sample("vancouver.json"), 0, true},
         "The feed's file was cut short."},
        {"another form",
         {200, "text/html", "<html>Maintenance</html>", 0, false},
         "The file is not a JSON export of this feed: it is not JSON"},
        // Last: the stand-in answers one request at a time, and this one holds it.
        {"no answer in time",
         {200, "application/json", "[]", 3000, false},
         "The feed did not answer in time."},
    };
    for (const auto &fault : faults) {
        answer(fault.reply);
        auto failed = scanNow(scan, runner);
        EXPECT_FALSE(failed.ok) << fault.why;
        EXPECT_EQ(failed.error.substr(0, fault.error.size()), fault.error) << fault.why;
        EXPECT_EQ(exec("select count(*) from public.permits where source_id = 'gx-scan-test'"), kept)
            << fault.why;
    }
    EXPECT_EQ(exec("select count(*) filter (where ok) || '/' || count(*) from public.permit_scans "
                   "where source_id = 'gx-scan-test'"),
              "1/5");
    EXPECT_EQ(exec("select state from public.permit_sources where id = 'gx-scan-test'"), "ok");
}

TEST_F(PermitScanTest, ScansAtSixNoonAndSixPacificAsTheClockMoves)
{
    answer({200, "application/json", sample("vancouver.json"), 0, false});
    jobs::ManualClock clock(pacific(5, 0));
    PermitScan scan(settings());
    jobs::JobRunner runner(scan, *m_pool, clock);
    auto scans = [&] {
        return exec("select count(*) from public.permit_scans where source_id = 'gx-scan-test'");
    };
    runner.start();
    // Never read: scanned at start.
    ASSERT_TRUE(runner.waitForRounds(1, 10s));
    EXPECT_EQ(scans(), "1");
    // Every minute the job looks; nothing is due before 6 am.
    for (int minute = 1; minute <= 59; minute += 29) {
        int before = runner.roundsRun();
        clock.set(pacific(5, minute));
        ASSERT_TRUE(runner.waitForRounds(before + 1, 10s));
    }
    EXPECT_EQ(scans(), "1") << "nothing is due before 6 am";
    for (auto [hour, expected] : {std::pair{6, "2"}, {12, "3"}, {18, "4"}}) {
        int before = runner.roundsRun();
        clock.set(pacific(hour, 1));
        ASSERT_TRUE(runner.waitForRounds(before + 1, 10s));
        EXPECT_EQ(scans(), expected) << hour;
        // The minute after, the feed is not due again.
        before = runner.roundsRun();
        clock.set(pacific(hour, 3));
        ASSERT_TRUE(runner.waitForRounds(before + 1, 10s));
        EXPECT_EQ(scans(), expected) << hour;
    }
    runner.stop();
}

} // namespace
} // namespace gx::permits
