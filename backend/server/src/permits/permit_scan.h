#pragma once

#include "db/pool.h"
#include "jobs/clock.h"
#include "jobs/job_runner.h"
#include "permits/feed_fetch.h"
#include "permits/permit_row.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gx::permits {

struct ScanSettings
{
    // A feed's address by feed id, instead of the one the database keeps.
    std::map<std::string, std::string> feedUrls;
    // When set, every other feed is read from here: the address, "/" and the
    // feed id (the local backend's sample exports).
    std::string sampleBase;
    FetchLimits fetch;
    ReadLimits read;
    // How often the job looks for feeds that are due.
    std::chrono::seconds checkEvery{60};
};

// What one feed's scan did.
struct FeedScan
{
    std::string sourceId;
    std::string city;
    std::string address;
    bool ok = false;
    int rowsRead = 0;
    int added = 0;
    int updated = 0;
    int skipped = 0;
    int scored = 0;
    std::string error;
    std::vector<SkippedRow> skippedRows;
};

// Reads the city permit feeds that are due and records each scan in the
// database, where the new permits are scored for every company in the same
// transaction. A feed that cannot be read keeps what it had and never stops
// the others. As a job of the server's runner it looks every minute for the
// feeds the database says are due (not scanned since the last of 6 am, noon
// and 6 pm Pacific, by the runner's clock), so it scans at those times and,
// at start, any feed it missed while the server was stopped. With
// `everyFeed` a round reads every enabled feed (a scan asked for by hand).
class PermitScan final : public jobs::Job
{
public:
    explicit PermitScan(ScanSettings settings, bool everyFeed = false);

    std::string name() const override { return "permit scan"; }
    std::string roundName() const override { return "the scan"; }
    std::chrono::seconds pause() const override { return m_settings.checkEvery; }
    std::optional<std::string> round(db::Connection &conn, jobs::Clock::TimePoint now) override;

    // What the last round did, feed by feed.
    std::vector<FeedScan> lastScans() const;
    std::atomic<bool> stopping = false;

private:
    FeedScan scanFeed(db::Connection &conn, const std::map<std::string, std::string> &feed,
                      jobs::Clock::TimePoint now);

    ScanSettings m_settings;
    bool m_everyFeed;
    mutable std::mutex m_mutex;
    std::vector<FeedScan> m_lastScans;
};

// Formats a time as PostgreSQL reads it, in UTC with microseconds.
std::string timestampText(jobs::Clock::TimePoint t);

} // namespace gx::permits
