#include "permits/permit_feeds.h"

#include "common/log.h"

#include <cstdio>
#include <ctime>

namespace gx::permits {
namespace {

// Today's date in Pacific time, the cities' own calendar, so the samples'
// dates move at their midnight.
std::string pacificToday()
{
    std::time_t now = std::time(nullptr);
    // Pacific standard time is UTC-8 and daylight time UTC-7; a scan at 6 am
    // or later is on the same date either way, so UTC-8 is near enough here.
    now -= 8 * 3600;
    std::tm tm{};
    gmtime_r(&now, &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return out;
}

ScanSettings settingsOf(const Config &config, const std::string &sampleBase)
{
    ScanSettings settings;
    settings.feedUrls = config.permitFeedUrls;
    settings.sampleBase = sampleBase;
    settings.fetch.timeout = std::chrono::seconds(config.permitFeedTimeoutSeconds);
    settings.fetch.connectTimeout = std::chrono::seconds(std::min(15, config.permitFeedTimeoutSeconds));
    return settings;
}

std::variant<std::unique_ptr<FeedStandIn>, std::string> standInOf(const Config &config, std::string &base)
{
    if (config.permitSamplesDir.empty())
        return std::unique_ptr<FeedStandIn>();
    auto standIn = std::make_unique<FeedStandIn>(sampleFeeds(config.permitSamplesDir, pacificToday));
    base = standIn->start();
    if (base.empty())
        return std::string("the sample permit feeds could not listen on 127.0.0.1");
    return standIn;
}

} // namespace

PermitFeeds::PermitFeeds(const Config &config, db::Pool &pool, jobs::Clock &clock)
    : m_config(config), m_pool(pool), m_clock(clock)
{
}

PermitFeeds::~PermitFeeds()
{
    stop();
}

std::optional<std::string> PermitFeeds::start()
{
    std::string base;
    auto made = standInOf(m_config, base);
    if (auto *why = std::get_if<std::string>(&made))
        return *why;
    m_standIn = std::move(std::get<std::unique_ptr<FeedStandIn>>(made));
    m_scan = std::make_unique<PermitScan>(settingsOf(m_config, base));
    m_runner = std::make_unique<jobs::JobRunner>(*m_scan, m_pool, m_clock);
    if (m_config.permitScans)
        m_runner->start();
    return std::nullopt;
}

void PermitFeeds::stop()
{
    if (m_scan)
        m_scan->stopping = true;
    if (m_runner)
        m_runner->stop();
    if (m_standIn)
        m_standIn->stop();
}

int scanPermitsCommand()
{
    Config config;
    if (auto problem = loadPermitConfig(config)) {
        std::fprintf(stderr, "gx-backend scan-permits: %s\n", problem->c_str());
        return 2;
    }
    db::Pool pool(config.databaseUrl, 2, 600000);
    if (!pool.connect()) {
        std::fprintf(stderr, "gx-backend scan-permits: cannot reach the database (see the line above)\n");
        return 1;
    }
    std::string base;
    auto made = standInOf(config, base);
    if (auto *why = std::get_if<std::string>(&made)) {
        std::fprintf(stderr, "gx-backend scan-permits: %s\n", why->c_str());
        return 1;
    }
    jobs::SystemClock clock;
    PermitScan scan(settingsOf(config, base), true);
    jobs::JobRunner runner(scan, pool, clock);
    auto outcome = runner.runOnce();
    auto *standIn = std::get<std::unique_ptr<FeedStandIn>>(made).get();
    if (standIn)
        standIn->stop();
    switch (outcome) {
    case jobs::RoundOutcome::Busy:
        std::printf("Another server is scanning the feeds right now; nothing was read.\n");
        pool.close();
        return 0;
    case jobs::RoundOutcome::NoConnection:
        std::fprintf(stderr, "gx-backend scan-permits: no database connection was free\n");
        pool.close();
        return 1;
    case jobs::RoundOutcome::Failed:
    case jobs::RoundOutcome::Done:
        break;
    }
    const auto scans = scan.lastScans();
    if (scans.empty())
        std::printf("No feed to scan: none is turned on.\n");
    bool recorded = true;
    for (const auto &s : scans) {
        if (s.ok)
            std::printf("%-22s %4d rows read: %d new, %d changed, %d skipped; %d company scores written\n",
                        s.sourceId.c_str(), s.rowsRead, s.added, s.updated, s.skipped, s.scored);
        else
            std::printf("%-22s not read, keeps what it had: %s\n", s.sourceId.c_str(), s.error.c_str());
        for (const auto &row : s.skippedRows)
            std::printf("%-22s   row %d skipped: %s\n", "", row.row, row.reason.c_str());
        recorded = recorded && s.error.rfind("the scan could not be recorded", 0) != 0;
    }
    pool.close();
    return outcome == jobs::RoundOutcome::Done && recorded ? 0 : 1;
}

} // namespace gx::permits
