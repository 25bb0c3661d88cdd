#pragma once

#include "config.h"
#include "db/pool.h"
#include "jobs/clock.h"
#include "jobs/job_runner.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace gx::reminders {

// One round of the morning crew reminder: the rule in the database puts the
// reminders due at the round's moment (each company's time in its own time
// zone, Monday to Friday) into the crews' outbox. The moment is the runner's
// clock, passed to the rule, so a test moves it across a day or a change of
// the clocks; the outbox keeps one reminder of each kind per person and day,
// so a round run again (after a restart, or by a second server) adds nothing.
class MorningReminderRound final : public jobs::Job
{
public:
    explicit MorningReminderRound(std::chrono::seconds every) : m_every(every) {}

    std::string name() const override { return "morning reminder"; }
    std::string roundName() const override { return "the reminder round"; }
    std::chrono::seconds pause() const override { return m_every; }
    std::optional<std::string> round(db::Connection &conn, jobs::Clock::TimePoint now) override;

    // How many reminders the last round that worked put into the outbox.
    int lastAdded() const { return m_lastAdded.load(); }

private:
    std::chrono::seconds m_every;
    std::atomic<int> m_lastAdded = 0;
};

// The reminder as a background job of the server: a round at start (a
// server started within the morning still sends it), then every
// `reminderCheckSeconds`.
class MorningReminder
{
public:
    MorningReminder(const Config &config, db::Pool &pool, jobs::Clock &clock);
    MorningReminder(const MorningReminder &) = delete;
    MorningReminder &operator=(const MorningReminder &) = delete;

    void start();
    // Lets a round in progress end; before the pool closes.
    void stop();

private:
    MorningReminderRound m_round;
    jobs::JobRunner m_runner;
};

} // namespace gx::reminders
