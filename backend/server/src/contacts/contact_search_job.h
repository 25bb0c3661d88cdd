#pragma once

#include "contacts/builder_search.h"
#include "jobs/job_runner.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace gx::contacts {

// What one search of a round came to.
struct SearchDone
{
    std::string leadId;
    std::string builderName;
    std::string state;
    std::vector<std::string> reasons;
};

// The contact search as a job of the server's runner: each round lets in the
// oldest queued searches (the database answers some at once: a builder
// found before, a month over its cap, a private person's name), searches at
// most two at a time, and keeps what each found.
class ContactSearchJob final : public jobs::Job
{
public:
    ContactSearchJob(const BuilderSearch &search, std::chrono::seconds every, int atOnce = 2);

    std::string name() const override { return "contact search"; }
    std::string roundName() const override { return "the round of searches"; }
    std::chrono::seconds pause() const override { return m_every; }
    std::optional<std::string> round(db::Connection &conn, jobs::Clock::TimePoint now) override;

    // The searches of the last round.
    std::vector<SearchDone> lastRound() const;
    std::atomic<bool> stopping = false;

private:
    const BuilderSearch &m_search;
    std::chrono::seconds m_every;
    int m_atOnce;
    mutable std::mutex m_mutex;
    std::vector<SearchDone> m_lastRound;
};

} // namespace gx::contacts
