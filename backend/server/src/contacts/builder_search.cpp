#include "contacts/builder_search.h"

#include "common/text.h"
#include "contacts/contact_rules.h"
#include "contacts/page_reader.h"
#include "contacts/places_client.h"
#include "contacts/registry_client.h"
#include "contacts/robots.h"

#include <algorithm>
#include <set>
#include <thread>

#include <boost/json.hpp>
#include <boost/url.hpp>

namespace gx::contacts {
namespace {

namespace json = boost::json;
namespace urls = boost::urls;
using SteadyClock = std::chrono::steady_clock;

int rank(const std::string &confidence)
{
    return confidence == "high" ? 0 : confidence == "medium" ? 1 : 2;
}

bool htmlType(const std::string &contentType)
{
    auto type = text::bareMediaType(contentType);
    return type.empty() || type == "text/html" || type == "application/xhtml+xml" || type == "text/plain";
}

// A link of the page, resolved against it, when it is a page of the same
// site (the host without "www."), over http or https.
std::optional<std::string> sameSiteLink(const urls::url_view &page, const std::string &href)
{
    auto ref = urls::parse_uri_reference(href);
    if (!ref)
        return std::nullopt;
    urls::url resolved;
    if (!urls::resolve(page, *ref, resolved))
        return std::nullopt;
    resolved.remove_fragment();
    auto scheme = text::lowerAscii(std::string(resolved.scheme()));
    if ((scheme != "http" && scheme != "https") ||
        siteHost(std::string(resolved.host())) != siteHost(std::string(page.host())))
        return std::nullopt;
    return std::string(resolved.buffer());
}

std::string pathOf(const std::string &url)
{
    auto parsed = urls::parse_uri(url);
    if (!parsed)
        return "/";
    std::string path(parsed->encoded_path());
    if (path.empty())
        path = "/";
    if (parsed->has_query())
        path += "?" + std::string(parsed->encoded_query());
    return path;
}

std::string hostOf(const std::string &url)
{
    auto parsed = urls::parse_uri(url);
    return parsed ? text::lowerAscii(std::string(parsed->host())) : std::string();
}

std::string originOf(const std::string &url)
{
    auto parsed = urls::parse_uri(url);
    if (!parsed)
        return {};
    std::string out =
        text::lowerAscii(std::string(parsed->scheme())) + "://" + std::string(parsed->encoded_host());
    if (parsed->has_port())
        out += ":" + std::string(parsed->port());
    return out;
}

void addContact(SearchFindings &findings, FoundContact contact)
{
    for (auto &known : findings.contacts) {
        if (known.channel == contact.channel && known.value == contact.value) {
            if (rank(contact.confidence) < rank(known.confidence)) {
                known.confidence = contact.confidence;
                known.evidenceUrl = contact.evidenceUrl;
            }
            return;
        }
    }
    findings.contacts.push_back(std::move(contact));
}

} // namespace

void SitePacer::wait(const std::string &host, const std::atomic<bool> &stopping)
{
    SteadyClock::time_point at;
    {
        std::lock_guard lock(m_mutex);
        auto now = SteadyClock::now();
        auto &next = m_next[host];
        at = std::max(now, next);
        next = at + m_pause;
        // The map keeps only sites asked in the last minute.
        if (m_next.size() > 1000)
            std::erase_if(m_next, [&](const auto &entry) { return entry.second < now; });
    }
    while (!stopping && SteadyClock::now() < at)
        std::this_thread::sleep_for(
            std::min<SteadyClock::duration>(at - SteadyClock::now(), std::chrono::milliseconds(50)));
}

BuilderSearch::BuilderSearch(const GuardedFetcher &fetcher, Resolver &resolver, SitePacer &pacer,
                             SearchSettings settings)
    : m_fetcher(fetcher), m_resolver(resolver), m_pacer(pacer), m_settings(std::move(settings))
{
}

SearchFindings BuilderSearch::run(const std::string &builderName, const std::string &customerEmail,
                                  const std::atomic<bool> &stopping) const
{
    SearchFindings findings;
    const auto deadline = SteadyClock::now() + m_settings.searchLimit;
    bool transient = false;
    if (builderName.size() < 2 || builderName.size() > 200) {
        findings.reasons.push_back("The builder's name is not 2 to 200 characters, so it was not searched.");
        return findings;
    }

    auto registry = searchRegistry(m_fetcher, m_settings.registryBase, builderName);
    findings.legalStatus = registry.legalStatus;
    findings.registeredName = registry.registeredName;
    findings.registryId = registry.registryId;
    if (!registry.problem.empty()) {
        findings.reasons.push_back(registry.problem);
        transient = transient || registry.mayPass;
    }

    std::string website;
    if (!m_settings.mapsKey.empty() && !stopping) {
        auto place = findPlace(m_fetcher, m_settings.placesBase, m_settings.mapsKey, builderName);
        findings.placeId = place.placeId;
        website = place.website;
        if (!place.problem.empty()) {
            findings.reasons.push_back(place.problem);
            transient = transient || place.mayPass;
        }
    }
    // A business e-mail on the customer record names the builder's own site.
    if (website.empty() && !customerEmail.empty()) {
        auto at = customerEmail.rfind('@');
        auto domain =
            at == std::string::npos ? std::string() : text::lowerAscii(customerEmail.substr(at + 1));
        if (plainEmail(text::lowerAscii(customerEmail)) && !freeMailDomain(domain))
            website = "https://" + domain + "/";
    }
    if (website.empty()) {
        findings.reasons.push_back("No website of the builder is known.");
    } else if (!stopping) {
        findings.website = website;
        readSite(website, findings, transient, deadline, stopping);
    }

    // Each e-mail domain: does it receive mail at all?
    std::map<std::string, std::optional<bool>> domains;
    for (auto &c : findings.contacts) {
        if (c.channel != "email")
            continue;
        auto domain = c.value.substr(c.value.rfind('@') + 1);
        if (!domains.count(domain)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            auto mail = left.count() > 0
                            ? m_resolver.mailServer(domain, std::min(left, std::chrono::milliseconds(5000)))
                            : MailServer::Unknown;
            domains[domain] = mail == MailServer::Found  ? std::optional<bool>(true)
                              : mail == MailServer::None ? std::optional<bool>(false)
                                                         : std::nullopt;
        }
        c.domainOk = domains[domain];
    }
    if (stopping || SteadyClock::now() > deadline) {
        findings.reasons.push_back("The search ran out of time.");
        transient = true;
    }
    findings.ok = !(transient && findings.contacts.empty());
    return findings;
}

void BuilderSearch::readSite(const std::string &website, SearchFindings &findings, bool &transient,
                             SteadyClock::time_point deadline, const std::atomic<bool> &stopping) const
{
    auto timeLeft = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    };
    auto fetchPage = [&](const std::string &url, std::size_t maxBytes) -> FetchResult {
        m_pacer.wait(siteHost(hostOf(url)), stopping);
        FetchLimits limits = m_settings.page;
        limits.maxBytes = maxBytes;
        limits.timeout = std::min(limits.timeout, std::max(timeLeft(), std::chrono::milliseconds(1)));
        return m_fetcher.fetch(FetchRequest{url, "GET", {"Accept: text/html,application/xhtml+xml"}, ""},
                               limits);
    };
    auto noteFailure = [&](const std::string &what, const FetchFailure &failed) {
        findings.reasons.push_back(what + ": " + failed.sentence);
        transient =
            transient || failed.fault == FetchFault::Unreachable || failed.fault == FetchFault::TimedOut;
    };

    auto checked = checkWebAddress(website);
    if (auto *why = std::get_if<std::string>(&checked)) {
        findings.reasons.push_back("Their website " + website + " is not read: " + *why + ".");
        return;
    }
    const std::string home = std::get<WebAddress>(checked).text;
    const bool thirdParty = thirdPartyHost(hostOf(home));

    // robots.txt: an error status or no answer means the site may not be read
    // now; a missing file means it may.
    RobotsRules robots = RobotsRules::allowAll();
    auto robotsAnswer = fetchPage(originOf(home) + "/robots.txt", 64 * 1024);
    if (auto *failed = std::get_if<FetchFailure>(&robotsAnswer)) {
        if (failed->fault != FetchFault::TooLarge) {
            noteFailure("Their website", *failed);
            return;
        }
    } else {
        const auto &got = std::get<FetchAnswer>(robotsAnswer);
        if (got.status >= 500) {
            findings.reasons.push_back("Their website answered with status " + std::to_string(got.status) +
                                       ", so it is not read now.");
            transient = true;
            return;
        }
        if (got.status >= 200 && got.status < 300)
            robots = RobotsRules::parse(got.body, m_settings.robotToken);
    }
    if (!robots.allows(pathOf(home))) {
        findings.reasons.push_back("Their website asks robots not to read it.");
        return;
    }

    std::vector<std::string> toRead{home};
    std::set<std::string> queued{home};
    bool noSolicit = false;
    std::vector<FoundContact> emails;
    for (std::size_t n = 0; n < toRead.size() && static_cast<int>(n) < m_settings.maxPages; ++n) {
        if (stopping || timeLeft().count() <= 0)
            return;
        const std::string url = toRead[n];
        auto fetched = fetchPage(url, m_settings.page.maxBytes);
        if (auto *failed = std::get_if<FetchFailure>(&fetched)) {
            noteFailure(n == 0 ? "Their website" : "Their page " + url, *failed);
            if (n == 0)
                return;
            continue;
        }
        const auto &page = std::get<FetchAnswer>(fetched);
        if (page.status != 200) {
            findings.reasons.push_back((n == 0 ? "Their website" : "Their page " + url) +
                                       " answered with status " + std::to_string(page.status) + ".");
            transient = transient || page.status >= 500;
            if (n == 0)
                return;
            continue;
        }
        if (!htmlType(page.contentType)) {
            findings.reasons.push_back((n == 0 ? "Their website" : "Their page " + url) +
                                       " is not a web page (" + text::bareMediaType(page.contentType) + ").");
            continue;
        }
        auto reading = readPage(page.body);
        auto kind = pageKindOf(pathOf(page.url));
        noSolicit = noSolicit || saysNoUnsolicitedEmail(reading.text);
        const std::string site = siteHost(hostOf(page.url));

        auto emailConfidence = [&](const std::string &email, bool linked) {
            if (thirdParty)
                return std::string("low");
            auto domain = email.substr(email.rfind('@') + 1);
            bool own =
                domain == site || text::endsWith(domain, "." + site) || text::endsWith(site, "." + domain);
            return std::string(own && (linked || kind == PageKind::Contact) ? "high" : "medium");
        };
        auto phoneConfidence = [&](bool linked) {
            if (thirdParty)
                return std::string("low");
            return std::string(linked || kind == PageKind::Contact ? "high" : "medium");
        };
        const std::string source = thirdParty ? "ai_third_party" : "website";
        for (const auto &target : reading.mailtos)
            if (auto email = emailOfMailto(target))
                emails.push_back(
                    {"email", *email, emailConfidence(*email, true), source, page.url, false, std::nullopt});
        for (const auto &email : emailsIn(reading.text))
            emails.push_back(
                {"email", email, emailConfidence(email, false), source, page.url, false, std::nullopt});
        for (const auto &target : reading.tels)
            if (auto phone = phoneOfTel(target))
                addContact(findings,
                           {"phone", *phone, phoneConfidence(true), source, page.url, false, std::nullopt});
        for (const auto &phone : phonesIn(reading.text))
            addContact(findings,
                       {"phone", phone, phoneConfidence(false), source, page.url, false, std::nullopt});

        // From the home page (or the page it redirected to), the links that
        // name a contact or about page, contact pages first.
        if (n == 0) {
            auto base = urls::parse_uri(page.url);
            std::vector<std::pair<int, std::string>> picked;
            for (const auto &link : reading.links) {
                if (!base)
                    break;
                auto target = sameSiteLink(*base, link.href);
                if (!target || queued.count(*target))
                    continue;
                auto linkKind = pageKindOf(pathOf(*target));
                auto words = text::lowerAscii(link.text);
                int order = linkKind == PageKind::Contact || words.find("contact") != std::string::npos ? 0
                            : linkKind == PageKind::About || words.find("about") != std::string::npos   ? 1
                                                                                                        : -1;
                if (order < 0 || !robots.allows(pathOf(*target)))
                    continue;
                queued.insert(*target);
                picked.emplace_back(order, *target);
            }
            std::stable_sort(picked.begin(), picked.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &[order, target] : picked)
                toRead.push_back(target);
        }
    }
    for (auto &email : emails) {
        email.noSolicitText = noSolicit;
        addContact(findings, std::move(email));
    }
}

std::string findingsJson(const std::string &builderName, const SearchFindings &findings)
{
    json::object out;
    out["builder_name"] = text::validUtf8(builderName);
    out["ok"] = findings.ok;
    json::array reasons;
    for (const auto &r : findings.reasons)
        reasons.push_back(json::string(text::validUtf8(r)));
    out["reasons"] = std::move(reasons);
    out["registry"] = json::object{{"legal_status", findings.legalStatus},
                                   {"name", text::validUtf8(findings.registeredName)},
                                   {"id", findings.registryId}};
    out["place_id"] = findings.placeId;
    out["website"] = text::validUtf8(findings.website);
    json::array contacts;
    for (const auto &c : findings.contacts) {
        json::object o{{"channel", c.channel},
                       {"value", text::validUtf8(c.value)},
                       {"confidence", c.confidence},
                       {"source", c.source},
                       {"evidence_url", text::validUtf8(c.evidenceUrl)},
                       {"no_solicit_text", c.noSolicitText}};
        o["domain_ok"] = c.domainOk ? json::value(*c.domainOk) : json::value(nullptr);
        contacts.push_back(std::move(o));
    }
    out["contacts"] = std::move(contacts);
    return json::serialize(out);
}

} // namespace gx::contacts
