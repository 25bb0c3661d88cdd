#pragma once

#include "contacts/guarded_fetch.h"
#include "contacts/resolver.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gx::contacts {

// The pause between two requests to one site, across every search the
// server runs, so no builder's site gets more than one request at a time.
class SitePacer
{
public:
    explicit SitePacer(std::chrono::milliseconds pause) : m_pause(pause) {}
    // Waits until `host` may be asked again (or `stopping` is set), and
    // books that moment.
    void wait(const std::string &host, const std::atomic<bool> &stopping);

private:
    std::chrono::milliseconds m_pause;
    std::mutex m_mutex;
    std::map<std::string, std::chrono::steady_clock::time_point> m_next;
};

struct SearchSettings
{
    // OrgBook BC, and the maps place service with its key (no key: no map
    // place is looked for).
    std::string registryBase = "https://orgbook.gov.bc.ca";
    std::string placesBase = "https://places.googleapis.com";
    std::string mapsKey;
    FetchLimits page;
    // Pages read of one site: the home page and up to three its links name
    // as contact or about pages.
    int maxPages = 4;
    std::chrono::milliseconds searchLimit = std::chrono::seconds(45);
    std::string robotToken = "GantrexContactSearch";
};

struct FoundContact
{
    std::string channel; // "email" or "phone"
    std::string value;   // lower-case address, or "+1" and ten digits
    std::string confidence;
    std::string source; // "website", or "ai_third_party" for someone else's site
    std::string evidenceUrl;
    bool noSolicitText = false;
    std::optional<bool> domainOk;
};

struct SearchFindings
{
    // False when nothing was found and a step could not be done for a
    // reason that may pass (a site or service that did not answer): the
    // search is then worth trying again and does not count.
    bool ok = true;
    std::vector<std::string> reasons;
    std::string legalStatus = "unknown";
    std::string registeredName;
    std::string registryId;
    std::string placeId;
    std::string website;
    std::vector<FoundContact> contacts;
};

// One builder's contact search, with nothing of the database: the registry
// for its status, the map place for its id and website, the website (or the
// customer's e-mail domain) read page by page for e-mail addresses and
// phone numbers, and each e-mail domain's mail server.
class BuilderSearch
{
public:
    BuilderSearch(const GuardedFetcher &fetcher, Resolver &resolver, SitePacer &pacer,
                  SearchSettings settings);

    SearchFindings run(const std::string &builderName, const std::string &customerEmail,
                       const std::atomic<bool> &stopping) const;

private:
    void readSite(const std::string &website, SearchFindings &findings, bool &transient,
                  std::chrono::steady_clock::time_point deadline, const std::atomic<bool> &stopping) const;

    const GuardedFetcher &m_fetcher;
    Resolver &m_resolver;
    SitePacer &m_pacer;
    SearchSettings m_settings;
};

// The findings as the database keeps them (app.contact_search_finish).
std::string findingsJson(const std::string &builderName, const SearchFindings &findings);

} // namespace gx::contacts
