#include "reminders/morning_reminder.h"

#include "db/transaction.h"

#include <cstdlib>

namespace gx::reminders {
namespace {

db::Settings backendSettings()
{
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = "JOB";
    settings.path = "morning reminder";
    return settings;
}

} // namespace

std::optional<std::string> MorningReminderRound::round(db::Connection &conn, jobs::Clock::TimePoint now)
{
    db::Transaction send(conn);
    auto added = send.run(backendSettings(), "select app.morning_reminders_send($1::timestamptz)",
                          {jobs::isoUtc(now)}, true);
    if (auto *err = std::get_if<db::DbError>(&added))
        return "morning_reminders_send: " + err->sqlstate + " " + err->message;
    const PGresult *rows = std::get<db::Result>(added).get();
    if (PQntuples(rows) != 1 || PQgetisnull(rows, 0, 0))
        return "morning_reminders_send answered no count";
    m_lastAdded = std::atoi(PQgetvalue(rows, 0, 0));
    return std::nullopt;
}

MorningReminder::MorningReminder(const Config &config, db::Pool &pool, jobs::Clock &clock)
    : m_round(std::chrono::seconds(config.reminderCheckSeconds)), m_runner(m_round, pool, clock)
{
}

void MorningReminder::start()
{
    m_runner.start();
}

void MorningReminder::stop()
{
    m_runner.stop();
}

} // namespace gx::reminders
