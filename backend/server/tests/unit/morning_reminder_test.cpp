// The morning reminder as the server runs it: the job on its runner, with a
// manual clock taken through the mornings around a change of the clocks,
// against a copy of the seeded database that the test makes and drops.
#include "reminders/morning_reminder.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace gx::reminders {
namespace {

using namespace std::chrono_literals;
using TimePoint = jobs::Clock::TimePoint;

// A moment given in UTC.
TimePoint utc(int year, unsigned month, unsigned day, int hour, int minute)
{
    const auto date =
        std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
    return TimePoint(date.time_since_epoch() + std::chrono::hours(hour) + std::chrono::minutes(minute));
}

std::string clusterAddress(const std::string &dbname)
{
    const char *root = std::getenv("GX_TEST_PGROOT");
    const char *port = std::getenv("GX_TEST_PGPORT");
    if (!root || !port)
        return {};
    return std::string("host='") + root + "/sock' port=" + port + " user=postgres dbname=" + dbname;
}

class MorningReminderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *tmpl = std::getenv("GX_TEST_TEMPLATE_DB");
        ASSERT_TRUE(tmpl && !clusterAddress("postgres").empty())
            << "run through ./gx test server: it gives the test cluster and its seeded template";
        m_name = "gx_unit_reminder_" + std::to_string(::getpid());
        auto admin = db::Pool(clusterAddress("postgres"), 1, 60000).connect();
        ASSERT_TRUE(admin);
        admin->exec("drop database if exists \"" + m_name + "\"");
        auto made = admin->exec("create database \"" + m_name + "\" template \"" + tmpl + "\"");
        ASSERT_EQ(PQresultStatus(made.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(made.get());
        m_pool = std::make_unique<db::Pool>(clusterAddress(m_name), 2, 60000);
    }

    void TearDown() override
    {
        if (m_pool)
            m_pool->close();
        m_pool.reset();
        if (auto admin = db::Pool(clusterAddress("postgres"), 1, 60000).connect())
            admin->exec("drop database if exists \"" + m_name + "\" with (force)");
    }

    // How many reminders of one kind Alder Ridge's crew has for a day.
    int reminders(const std::string &kind, const std::string &day)
    {
        auto conn = m_pool->connect();
        auto result =
            conn->exec("select count(*) from public.crew_alerts where tenant_id = "
                       "'a1000000-0000-4000-8000-000000000000' and kind = $1 and alert_day = $2::date",
                       {kind, day});
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(result.get());
        return std::atoi(PQgetvalue(result.get(), 0, 0));
    }

    // Alder Ridge's foremen and workers on a running project.
    int crew()
    {
        auto conn = m_pool->connect();
        auto result = conn->exec("select count(distinct m.id) from public.memberships m join "
                                 "public.project_assignments a on a.member_id "
                                 "= m.id join public.projects p on p.id = a.project_id where m.tenant_id = "
                                 "'a1000000-0000-4000-8000-000000000000' and m.status = 'active' and m.role "
                                 "in ('foreman', 'worker') and "
                                 "p.status = 'active' and not p.on_hold");
        return std::atoi(PQgetvalue(result.get(), 0, 0));
    }

    std::string m_name;
    std::unique_ptr<db::Pool> m_pool;
};

// Alder Ridge, moved to Toronto for the test, sends at 6:45. The clocks go
// forward there on Sunday 9 March 2031: 6:45 is 11:45 UTC on the Friday
// before and 10:45 UTC on the Monday after.
TEST_F(MorningReminderTest, SendsAtTheCompanysTimeOnceADayAcrossARestartAndAChangeOfTheClocks)
{
    const int people = crew();
    ASSERT_GT(people, 0);
    m_pool->connect()->exec("update public.tenants set time_zone = 'America/Toronto' where id = "
                            "'a1000000-0000-4000-8000-000000000000'");
    jobs::ManualClock clock(utc(2031, 3, 7, 11, 0));
    {
        MorningReminderRound round(60s);
        jobs::JobRunner runner(round, *m_pool, clock);
        runner.start();
        ASSERT_TRUE(runner.waitForRounds(1, 10s));
        EXPECT_EQ(round.lastAdded(), 0) << "6:00 is before the company's time";

        clock.set(utc(2031, 3, 7, 11, 45));
        ASSERT_TRUE(runner.waitForRounds(2, 10s));
        EXPECT_EQ(round.lastAdded(), people);
        clock.advance(1min);
        ASSERT_TRUE(runner.waitForRounds(3, 10s));
        EXPECT_EQ(round.lastAdded(), 0) << "the next round of the morning finds them sent";
        runner.stop();
    }

    // The server restarts at 6:50: its first round sends nothing again.
    clock.set(utc(2031, 3, 7, 11, 50));
    {
        MorningReminderRound round(60s);
        jobs::JobRunner runner(round, *m_pool, clock);
        runner.start();
        ASSERT_TRUE(runner.waitForRounds(1, 10s));
        EXPECT_EQ(round.lastAdded(), 0);

        // Saturday at the company's time: nothing.
        clock.set(utc(2031, 3, 8, 11, 45));
        ASSERT_TRUE(runner.waitForRounds(2, 10s));
        EXPECT_EQ(round.lastAdded(), 0);

        // Monday, after the change: 10:45 UTC is 6:45 now, and Monday adds
        // the toolbox talk reminder.
        clock.set(utc(2031, 3, 10, 10, 40));
        ASSERT_TRUE(runner.waitForRounds(3, 10s));
        EXPECT_EQ(round.lastAdded(), 0) << "6:40 on Monday";
        clock.set(utc(2031, 3, 10, 10, 45));
        ASSERT_TRUE(runner.waitForRounds(4, 10s));
        EXPECT_EQ(round.lastAdded(), 2 * people);
        runner.stop();
    }

    EXPECT_EQ(reminders("flha_reminder", "2031-03-07"), people);
    EXPECT_EQ(reminders("flha_reminder", "2031-03-08"), 0);
    EXPECT_EQ(reminders("flha_reminder", "2031-03-10"), people);
    EXPECT_EQ(reminders("toolbox_reminder", "2031-03-10"), people);
}

} // namespace
} // namespace gx::reminders
