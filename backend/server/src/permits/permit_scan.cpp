#include "permits/permit_scan.h"

#include "common/log.h"
#include "common/text.h"
#include "permits/feed_readers.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <boost/json.hpp>

namespace gx::permits {
namespace {

namespace json = boost::json;

db::Settings jobSettings()
{
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = "JOB";
    settings.path = "permit feed scan";
    return settings;
}

std::string cell(const PGresult *result, int row, int column)
{
    return PQgetisnull(result, row, column) ? std::string() : std::string(PQgetvalue(result, row, column));
}

std::string rowsJson(const std::vector<PermitRow> &permits)
{
    json::array out;
    out.reserve(permits.size());
    auto textOrNull = [](const std::string &s) -> json::value {
        if (s.empty())
            return nullptr;
        return json::string(text::validUtf8(s));
    };
    for (const auto &p : permits) {
        json::object o;
        o["row"] = p.row;
        o["external_id"] = textOrNull(p.externalId);
        o["permit_number"] = textOrNull(p.permitNumber);
        o["address"] = textOrNull(p.address);
        o["issued_on"] = textOrNull(p.issuedOn);
        o["applied_on"] = textOrNull(p.appliedOn);
        o["stage"] = textOrNull(p.stage);
        o["value_cents"] = p.valueCents ? json::value(*p.valueCents) : json::value(nullptr);
        o["units"] = p.units ? json::value(*p.units) : json::value(nullptr);
        o["zone_code"] = textOrNull(p.zoneCode);
        o["work_description"] = textOrNull(p.workDescription);
        o["builder_business"] = textOrNull(p.builderBusiness);
        o["property_use"] = textOrNull(p.propertyUse);
        o["source_url"] = textOrNull(p.sourceUrl);
        if (!p.rawJson.empty()) {
            boost::system::error_code ec;
            auto raw = json::parse(text::validUtf8(p.rawJson), ec);
            if (!ec && raw.is_object())
                o["raw"] = std::move(raw);
        }
        out.push_back(std::move(o));
    }
    return json::serialize(out);
}

std::string skippedJson(const std::vector<SkippedRow> &skipped)
{
    json::array out;
    for (const auto &s : skipped)
        out.push_back(json::object{{"row", s.row}, {"reason", text::validUtf8(s.reason)}});
    return json::serialize(out);
}

} // namespace

std::string timestampText(jobs::Clock::TimePoint t)
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    long rest = static_cast<long>(micros % 1000000);
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%06ld+00", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, rest);
    return out;
}

PermitScan::PermitScan(ScanSettings settings, bool everyFeed)
    : m_settings(std::move(settings)), m_everyFeed(everyFeed)
{
    initFetching();
}

std::vector<FeedScan> PermitScan::lastScans() const
{
    std::lock_guard lock(m_mutex);
    return m_lastScans;
}

std::optional<std::string> PermitScan::round(db::Connection &conn, jobs::Clock::TimePoint now)
{
    std::vector<std::map<std::string, std::string>> feeds;
    {
        db::Transaction tx(conn);
        auto listed =
            tx.run(jobSettings(),
                   m_everyFeed ? "select id, city, format, feed_url, field_map::text, page_url, applications "
                                 "from public.permit_sources where enabled order by id"
                               : "select id, city, format, feed_url, field_map::text, page_url, applications "
                                 "from app.permit_feeds_due($1::timestamptz)",
                   m_everyFeed ? db::Params{} : db::Params{timestampText(now)}, true);
        if (auto *err = std::get_if<db::DbError>(&listed))
            return "the feeds due could not be listed: " + err->sqlstate + " " + err->message;
        const PGresult *rows = std::get<db::Result>(listed).get();
        static const char *names[] = {"id",        "city",     "format",      "feed_url",
                                      "field_map", "page_url", "applications"};
        for (int r = 0; r < PQntuples(rows); ++r) {
            std::map<std::string, std::string> feed;
            for (int c = 0; c < 7; ++c)
                feed[names[c]] = cell(rows, r, c);
            feeds.push_back(std::move(feed));
        }
    }
    std::vector<FeedScan> scans;
    for (const auto &feed : feeds) {
        if (stopping)
            break;
        scans.push_back(scanFeed(conn, feed, now));
    }
    std::optional<std::string> failure;
    for (const auto &scan : scans)
        if (!scan.ok && scan.error.rfind("the scan could not be recorded", 0) == 0)
            failure = scan.sourceId + ": " + scan.error;
    std::lock_guard lock(m_mutex);
    m_lastScans = std::move(scans);
    return failure;
}

FeedScan PermitScan::scanFeed(db::Connection &conn, const std::map<std::string, std::string> &feed,
                              jobs::Clock::TimePoint now)
{
    FeedScan scan;
    scan.sourceId = feed.at("id");
    scan.city = feed.at("city");
    if (auto set = m_settings.feedUrls.find(scan.sourceId); set != m_settings.feedUrls.end())
        scan.address = set->second;
    else if (!m_settings.sampleBase.empty())
        scan.address = m_settings.sampleBase + "/" + scan.sourceId;
    else
        scan.address = feed.at("feed_url");

    FeedRead read;
    auto reader = readerFor(feed.at("format"));
    if (!reader) {
        read.error = "This server has no reader for the feed's form " + feed.at("format") + ".";
    } else if (scan.address.empty()) {
        read.error = "The feed has no address: set it in the server's settings.";
    } else {
        auto fetched = fetchFeed(scan.address, m_settings.fetch);
        if (auto *why = std::get_if<std::string>(&fetched)) {
            read.error = *why;
        } else {
            FeedInfo info{scan.sourceId, scan.city, feed.at("applications") == "t", feed.at("page_url"),
                          feed.at("field_map")};
            read = reader(std::get<Fetched>(fetched).body, info, m_settings.read);
        }
    }
    scan.rowsRead = read.rowsRead;
    scan.skippedRows = read.skipped;
    for (const auto &s : read.skipped)
        logLine("permit feeds: " + scan.sourceId + " row " + std::to_string(s.row) + " skipped: " + s.reason);

    db::Params params{scan.sourceId,
                      timestampText(now),
                      std::to_string(read.rowsRead),
                      read.error ? std::string("[]") : rowsJson(read.permits),
                      skippedJson(read.skipped),
                      read.error ? std::optional<std::string>(*read.error) : std::nullopt};
    db::Transaction tx(conn);
    auto recorded = tx.run(
        jobSettings(),
        "select app.permit_scan_record($1, $2::timestamptz, $3::integer, $4::jsonb, $5::jsonb, $6)::text",
        params, true);
    if (auto *err = std::get_if<db::DbError>(&recorded)) {
        scan.error = "the scan could not be recorded: " + err->sqlstate + " " + err->message;
        logLine("permit feeds: " + scan.sourceId + ": " + scan.error);
        return scan;
    }
    const PGresult *result = std::get<db::Result>(recorded).get();
    boost::system::error_code ec;
    auto answer = json::parse(PQntuples(result) == 1 ? PQgetvalue(result, 0, 0) : "{}", ec);
    if (ec || !answer.is_object()) {
        scan.error = "the database's record of the scan was not readable";
        return scan;
    }
    const auto &o = answer.get_object();
    auto number = [&](const char *key) {
        const auto *v = o.if_contains(key);
        return v && v->is_int64() ? static_cast<int>(v->get_int64()) : 0;
    };
    scan.ok = o.if_contains("ok") && o.at("ok").is_bool() && o.at("ok").get_bool();
    scan.added = number("new");
    scan.updated = number("updated");
    scan.skipped = read.error ? 0 : number("skipped");
    scan.scored = number("scored");
    if (read.error) {
        scan.error = *read.error;
        logLine("permit feeds: " + scan.sourceId + " could not be read and keeps what it had: " + scan.error);
    } else {
        logLine("permit feeds: " + scan.sourceId + " read " + std::to_string(scan.rowsRead) +
                " rows: " + std::to_string(scan.added) + " new, " + std::to_string(scan.updated) +
                " changed, " + std::to_string(scan.skipped) + " skipped");
    }
    return scan;
}

} // namespace gx::permits
