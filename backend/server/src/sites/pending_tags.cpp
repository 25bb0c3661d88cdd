#include "sites/pending_tags.h"

#include "common/log.h"
#include "db/transaction.h"

#include <cstdlib>

namespace gx::sites {

PendingTagCleanup::PendingTagCleanup(db::Pool &pool, jobs::Clock &clock) : m_runner(m_round, pool, clock) {}

PendingTagCleanup::~PendingTagCleanup()
{
    stop();
}

void PendingTagCleanup::start()
{
    m_runner.start();
}

void PendingTagCleanup::stop()
{
    m_runner.stop();
}

jobs::RoundOutcome PendingTagCleanup::runOnce()
{
    return m_runner.runOnce();
}

std::optional<std::string> PendingTagCleanup::Round::round(db::Connection &conn, jobs::Clock::TimePoint now)
{
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = "JOB";
    settings.path = "pending site tags";
    db::Transaction tx(conn);
    // The moment is the job's clock, not the database's: tests move it.
    auto ran =
        tx.run(settings, "select app.site_tags_clear_pending($1::timestamptz)", {jobs::isoUtc(now)}, true);
    if (auto *err = std::get_if<db::DbError>(&ran))
        return "site_tags_clear_pending: " + err->sqlstate + " " + err->message;
    const PGresult *result = std::get<db::Result>(ran).get();
    int cleared = PQntuples(result) == 1 ? std::atoi(PQgetvalue(result, 0, 0)) : 0;
    lastCleared = cleared;
    if (cleared > 0)
        logLine("pending site tags: cleared " + std::to_string(cleared) + (cleared == 1 ? " tag" : " tags") +
                " whose programming was not finished within a day");
    return std::nullopt;
}

} // namespace gx::sites
