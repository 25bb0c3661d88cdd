#include "contacts/contact_services.h"

#include "common/log.h"
#include "contacts/places_client.h"

#include <cstdio>

#include <boost/asio/post.hpp>

namespace gx::contacts {

std::string contactSearchUserAgent()
{
    return "GantrexContactSearch/1.0 (business contact lookup for building permits; honours robots.txt)";
}

ContactServices::ContactServices(const Config &config, db::Pool &pool, jobs::Clock &clock)
    : m_config(config), m_pool(pool), m_clock(clock), m_registryUrl(config.registryUrl),
      m_placesUrl(config.placesUrl), m_mapsKey(config.mapsApiKey)
{
}

ContactServices::~ContactServices()
{
    stop();
}

std::optional<std::string> ContactServices::start(bool runJob)
{
    std::map<std::string, std::string> standIns;
    std::string dnsServers;
    // The stand-ins are a development backend's only: loadContactConfig
    // refuses the setting anywhere else, and this says so again.
    if (!m_config.contactStandInsDir.empty() && m_config.developmentBackend()) {
        m_world = std::make_unique<StandInWorld>(m_config.contactStandInsDir, m_mapsKey);
        if (auto problem = m_world->start(); !problem.empty())
            return problem;
        for (const auto &host : m_world->hosts())
            standIns[host] = m_world->endpoint();
        m_dns = std::make_unique<DnsStandIn>(m_world->dnsAddresses(), m_world->mailDomains());
        dnsServers = m_dns->start();
        if (dnsServers.empty())
            return std::string("the stand-in name server could not listen on 127.0.0.1");
        // The services' own addresses become the stand-ins' unless set.
        if (std::getenv("GX_REGISTRY_URL") == nullptr)
            m_registryUrl = std::string("http://") + StandInWorld::registryHost;
        if (std::getenv("GX_MAPS_PLACES_URL") == nullptr)
            m_placesUrl = std::string("http://") + StandInWorld::placesHost;
    }
    if (m_config.developmentBackend() && !m_config.contactDnsServers.empty())
        dnsServers = m_config.contactDnsServers;
    m_resolver = std::make_unique<AresResolver>(dnsServers);
    m_fetcher = std::make_unique<GuardedFetcher>(*m_resolver, standIns, contactSearchUserAgent());
    m_pacer = std::make_unique<SitePacer>(std::chrono::milliseconds(m_config.contactSitePauseMs));
    SearchSettings settings;
    settings.registryBase = m_registryUrl;
    settings.placesBase = m_placesUrl;
    settings.mapsKey = m_mapsKey;
    settings.searchLimit = std::chrono::seconds(m_config.contactSearchLimitSeconds);
    m_search = std::make_unique<BuilderSearch>(*m_fetcher, *m_resolver, *m_pacer, settings);
    m_job =
        std::make_unique<ContactSearchJob>(*m_search, std::chrono::seconds(m_config.contactSearchSeconds));
    m_runner = std::make_unique<jobs::JobRunner>(*m_job, m_pool, m_clock);
    if (runJob)
        m_runner->start();
    return std::nullopt;
}

void ContactServices::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_job)
        m_job->stopping = true;
    if (m_runner)
        m_runner->stop();
    m_phoneWorkers.join();
    if (m_world)
        m_world->stop();
    if (m_dns)
        m_dns->stop();
}

void ContactServices::askPlacePhone(const std::string &placeId, std::function<void(PhoneAnswer)> done)
{
    if (!m_fetcher || m_mapsKey.empty())
        return done(std::optional<std::string>());
    boost::asio::post(m_phoneWorkers, [this, placeId, done = std::move(done)] {
        done(placePhone(*m_fetcher, m_placesUrl, m_mapsKey, placeId, std::chrono::seconds(5)));
    });
}

int searchContactsCommand()
{
    Config config;
    config.databaseUrl = std::getenv("GX_DATABASE_URL") ? std::getenv("GX_DATABASE_URL") : "";
    if (config.databaseUrl.empty()) {
        std::fprintf(stderr, "gx-backend search-contacts: GX_DATABASE_URL is not set\n");
        return 2;
    }
    if (auto problem = loadContactConfig(config)) {
        std::fprintf(stderr, "gx-backend search-contacts: %s\n", problem->c_str());
        return 2;
    }
    db::Pool pool(config.databaseUrl, 2, 600000);
    if (!pool.connect()) {
        std::fprintf(stderr, "gx-backend search-contacts: cannot reach the database (see the line above)\n");
        return 1;
    }
    jobs::SystemClock clock;
    int status = 0;
    {
        ContactServices services(config, pool, clock);
        if (auto problem = services.start(false)) {
            std::fprintf(stderr, "gx-backend search-contacts: %s\n", problem->c_str());
            pool.close();
            return 1;
        }
        // Rounds until one finds nothing more to search.
        for (int rounds = 0; rounds < 500; ++rounds) {
            auto outcome = services.runner()->runOnce();
            if (outcome == jobs::RoundOutcome::Busy) {
                std::printf("Another server is running the contact searches right now.\n");
                break;
            }
            if (outcome != jobs::RoundOutcome::Done)
                status = 1;
            auto done = services.job()->lastRound();
            if (done.empty() || outcome != jobs::RoundOutcome::Done)
                break;
            for (const auto &d : done) {
                std::printf("%-36s %s\n", d.builderName.c_str(), d.state.c_str());
                for (const auto &r : d.reasons)
                    std::printf("%-36s   %s\n", "", r.c_str());
            }
        }
        services.stop();
    }
    pool.close();
    return status;
}

} // namespace gx::contacts
