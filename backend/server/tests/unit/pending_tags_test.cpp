#include "sites/pending_tags.h"

#include "db/transaction.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace gx::sites {
namespace {

using namespace std::chrono_literals;

// A database of its own, copied from the seeded template of `./gx test`, so
// the rule runs against the real schema and nothing else sees its rows.
class PendingTagCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *root = std::getenv("GX_TEST_PGROOT");
        const char *port = std::getenv("GX_TEST_PGPORT");
        const char *tmpl = std::getenv("GX_TEST_TEMPLATE_DB");
        ASSERT_TRUE(root && port && tmpl) << "run through ./gx test server: it gives the test cluster";
        server = std::string("host='") + root + "/sock' port=" + port + " user=postgres";
        admin = std::make_unique<db::Pool>(server + " dbname=postgres", 1, 5000);
        auto conn = admin->connect();
        ASSERT_TRUE(conn);
        conn->exec("set client_min_messages = warning");
        conn->exec("drop database if exists gx_pending_tags_test");
        auto made = conn->exec(std::string("create database gx_pending_tags_test template \"") + tmpl + "\"");
        ASSERT_EQ(PQresultStatus(made.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(made.get());
        pool = std::make_unique<db::Pool>(server + " dbname=gx_pending_tags_test", 2, 5000);
        direct = pool->connect();
        ASSERT_TRUE(direct);
    }

    void TearDown() override
    {
        direct.reset();
        pool.reset();
        if (admin)
            if (auto conn = admin->connect())
                conn->exec("drop database if exists gx_pending_tags_test with (force)");
    }

    // A tag of the demo site, programmed or not, started `age` before the clock.
    void addTag(const std::string &label, const std::string &status, std::chrono::hours age)
    {
        auto created = jobs::isoUtc(clock.now() - age);
        auto added = direct->exec(
            "insert into public.site_tags (tenant_id, project_site_id, label, status, created_at) "
            "values ('a1000000-0000-4000-8000-000000000000', 'a4000000-0000-4000-8000-000000000001', $1, $2, "
            "$3::timestamptz)",
            {label, status, created});
        ASSERT_EQ(PQresultStatus(added.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(added.get());
    }

    std::string testTags()
    {
        auto rows =
            direct->exec("select coalesce(string_agg(label, ', ' order by label), '') from public.site_tags "
                         "where label like 'Test %'");
        return PQgetvalue(rows.get(), 0, 0);
    }

    std::string server;
    std::unique_ptr<db::Pool> admin;
    std::unique_ptr<db::Pool> pool;
    std::unique_ptr<db::Connection> direct;
    // Far from the seed's own dates, so its tags are never the ones counted.
    jobs::ManualClock clock{jobs::Clock::TimePoint{} + std::chrono::hours(24 * 30'000)};
};

TEST_F(PendingTagCleanupTest, ClearsTagsLeftUnfinishedForADayByTheJobsClock)
{
    addTag("Test left yesterday", "pending", 25h);
    addTag("Test started this morning", "pending", 23h);
    addTag("Test programmed long ago", "active", 24h * 400);

    PendingTagCleanup cleanup(*pool, clock);
    ASSERT_EQ(cleanup.runOnce(), jobs::RoundOutcome::Done);
    EXPECT_EQ(testTags(), "Test programmed long ago, Test started this morning");

    // Two hours on, the morning's tag is a day old too.
    clock.advance(2h);
    ASSERT_EQ(cleanup.runOnce(), jobs::RoundOutcome::Done);
    EXPECT_EQ(cleanup.lastCleared(), 1);
    EXPECT_EQ(testTags(), "Test programmed long ago");
}

} // namespace
} // namespace gx::sites
