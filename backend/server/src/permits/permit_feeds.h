#pragma once

#include "config.h"
#include "db/pool.h"
#include "permits/feed_stand_in.h"
#include "permits/permit_scan.h"

#include <memory>
#include <string>

namespace gx::permits {

// The server's permit feeds: the scan job on the wall clock and, when the
// settings name a folder of sample exports, the stand-in that answers for
// the cities.
class PermitFeeds
{
public:
    PermitFeeds(const Config &config, db::Pool &pool);
    // Answers the sentence to print when the stand-in cannot listen.
    std::optional<std::string> start();
    void stop();
    PermitScan &scan() { return *m_scan; }

private:
    const Config &m_config;
    db::Pool &m_pool;
    WallClock m_clock;
    std::unique_ptr<FeedStandIn> m_standIn;
    std::unique_ptr<PermitScan> m_scan;
};

// `gx-backend scan-permits`: scans every enabled feed now and prints what
// it read. Answers the program's exit code.
int scanPermitsCommand();

} // namespace gx::permits
