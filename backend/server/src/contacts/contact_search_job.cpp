#include "contacts/contact_search_job.h"

#include "common/log.h"
#include "db/transaction.h"

#include <future>
#include <thread>

#include <boost/json.hpp>

namespace gx::contacts {
namespace {

namespace json = boost::json;

db::Settings jobSettings()
{
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = "JOB";
    settings.path = "contact search";
    return settings;
}

std::string stringAt(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Formats a time as PostgreSQL reads it, in UTC with microseconds.
std::string timestampText(jobs::Clock::TimePoint t)
{
    return jobs::isoUtc(t);
}

struct Due
{
    std::string leadId;
    std::string builderName;
    std::string customerEmail;
};

} // namespace

ContactSearchJob::ContactSearchJob(const BuilderSearch &search, std::chrono::seconds every, int atOnce)
    : m_search(search), m_every(every), m_atOnce(atOnce)
{
}

std::vector<SearchDone> ContactSearchJob::lastRound() const
{
    std::lock_guard lock(m_mutex);
    return m_lastRound;
}

std::optional<std::string> ContactSearchJob::round(db::Connection &conn, jobs::Clock::TimePoint now)
{
    std::vector<Due> due;
    {
        db::Transaction tx(conn);
        auto listed =
            tx.run(jobSettings(), "select x::text from app.contact_searches_due($1::timestamptz, $2) x",
                   {timestampText(now), std::to_string(m_atOnce)}, true);
        if (auto *err = std::get_if<db::DbError>(&listed))
            return "the searches due could not be taken: " + err->sqlstate + " " + err->message;
        const PGresult *rows = std::get<db::Result>(listed).get();
        for (int r = 0; r < PQntuples(rows); ++r) {
            boost::system::error_code ec;
            auto value = json::parse(PQgetvalue(rows, r, 0), ec);
            if (ec || !value.is_object())
                continue;
            const auto &o = value.get_object();
            due.push_back(
                {stringAt(o, "lead_id"), stringAt(o, "builder_name"), stringAt(o, "customer_email")});
        }
    }
    // The searches of a round run side by side; each waits on the network,
    // not on the others.
    std::vector<std::future<SearchFindings>> running;
    for (const auto &d : due)
        running.push_back(std::async(std::launch::async, [this, &d] {
            return m_search.run(d.builderName, d.customerEmail, stopping);
        }));
    std::vector<SearchDone> done;
    std::optional<std::string> failure;
    for (std::size_t i = 0; i < due.size(); ++i) {
        auto findings = running[i].get();
        if (stopping) {
            // Left queued and counted: the next start searches it again.
            continue;
        }
        db::Transaction tx(conn);
        auto kept =
            tx.run(jobSettings(), "select app.contact_search_finish($1::uuid, $2::timestamptz, $3::jsonb)",
                   {due[i].leadId, timestampText(now), findingsJson(due[i].builderName, findings)}, true);
        SearchDone one{due[i].leadId, due[i].builderName, "", findings.reasons};
        if (auto *err = std::get_if<db::DbError>(&kept)) {
            failure = "what a search found could not be kept: " + err->sqlstate + " " + err->message;
            one.state = "unsaved";
        } else {
            const PGresult *result = std::get<db::Result>(kept).get();
            one.state = PQntuples(result) == 1 && !PQgetisnull(result, 0, 0) ? PQgetvalue(result, 0, 0) : "";
        }
        logLine("contact search: " + one.builderName + ": " + one.state);
        done.push_back(std::move(one));
    }
    std::lock_guard lock(m_mutex);
    m_lastRound = std::move(done);
    return failure;
}

} // namespace gx::contacts
