#pragma once

#include "db/pool.h"
#include "permits/feed_fetch.h"
#include "permits/permit_row.h"
#include "permits/scan_clock.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
// the others. One round runs at a time across servers: the round holds a
// PostgreSQL advisory lock, and a server that cannot take it leaves the
// round to the one that has it.
//
// On its own thread it scans at the times the database names (6 am, noon
// and 6 pm Pacific), and at start any feed not scanned since the last of
// those times, by the clock it is given.
class PermitScan
{
public:
    PermitScan(db::Pool &pool, ScanSettings settings, ScanClock &clock);
    ~PermitScan();
    PermitScan(const PermitScan &) = delete;
    PermitScan &operator=(const PermitScan &) = delete;

    void start();
    // Waits for a feed being read to finish; before the pool closes.
    void stop();
    // Scan now, whatever the time.
    void wake();

    // One round at `now`: the feeds due then, or every enabled feed with
    // `everyFeed`. Answers each feed's scan, or why the round did not run.
    std::variant<std::vector<FeedScan>, std::string> round(TimePoint now, bool everyFeed);

    // Rounds done by the thread, for tests that move the clock.
    int roundsDone() const { return m_rounds.load(); }

private:
    void run();
    FeedScan scanFeed(db::Connection &conn, const std::map<std::string, std::string> &feed, TimePoint now);

    db::Pool &m_pool;
    ScanSettings m_settings;
    ScanClock &m_clock;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_woken = false;
    bool m_stopping = false;
    std::atomic<int> m_rounds = 0;
    std::string m_lastFailure;
};

// Formats a time as PostgreSQL reads it, in UTC with microseconds.
std::string timestampText(TimePoint t);

} // namespace gx::permits
