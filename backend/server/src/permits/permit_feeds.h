#pragma once

#include "config.h"
#include "db/pool.h"
#include "jobs/clock.h"
#include "jobs/job_runner.h"
#include "permits/feed_stand_in.h"
#include "permits/permit_scan.h"

#include <memory>
#include <optional>
#include <string>

namespace gx::permits {

// The server's permit feeds: the scan job on the server's job runner and,
// when the settings name a folder of sample exports, the stand-in that
// answers for the cities.
class PermitFeeds
{
public:
    PermitFeeds(const Config &config, db::Pool &pool, jobs::Clock &clock);
    ~PermitFeeds();
    PermitFeeds(const PermitFeeds &) = delete;
    PermitFeeds &operator=(const PermitFeeds &) = delete;

    // Answers the sentence to print when the stand-in cannot listen.
    std::optional<std::string> start();
    // Lets a feed being read finish; before the pool closes.
    void stop();

private:
    const Config &m_config;
    db::Pool &m_pool;
    jobs::Clock &m_clock;
    std::unique_ptr<FeedStandIn> m_standIn;
    std::unique_ptr<PermitScan> m_scan;
    std::unique_ptr<jobs::JobRunner> m_runner;
};

// `gx-backend scan-permits`: scans every enabled feed now, under the scan
// job's lock, and prints what it read. Answers the program's exit code.
int scanPermitsCommand();

} // namespace gx::permits
