#pragma once

#include "config.h"
#include "contacts/builder_search.h"
#include "contacts/contact_search_job.h"
#include "contacts/dns_stand_in.h"
#include "contacts/guarded_fetch.h"
#include "contacts/resolver.h"
#include "contacts/stand_in_world.h"
#include "db/pool.h"
#include "jobs/clock.h"
#include "jobs/job_runner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/thread_pool.hpp>

namespace gx::contacts {

// The server's contact search: the guarded fetcher and the resolver, the
// search job on the job runner, the live phone of a map place for the
// google-phone function, and on a development backend with a stand-in
// folder, the stand-ins of the registry, the maps service and the builders'
// websites.
class ContactServices
{
public:
    ContactServices(const Config &config, db::Pool &pool, jobs::Clock &clock);
    ~ContactServices();
    ContactServices(const ContactServices &) = delete;
    ContactServices &operator=(const ContactServices &) = delete;

    // Starts the stand-ins and, when the settings say so, the job. Answers
    // the sentence to log when the stand-ins cannot start.
    std::optional<std::string> start(bool runJob);
    // Lets searches and live phone calls in progress end; before the pool
    // closes and before the event loops are destroyed.
    void stop();

    // Asks the maps service for a place's phone on a worker thread, so the
    // caller's event loop goes on serving; `done` is called there with the
    // phone (or none), or the problem. At most a few at once.
    using PhoneAnswer = std::variant<std::optional<std::string>, std::string>;
    void askPlacePhone(const std::string &placeId, std::function<void(PhoneAnswer)> done);
    bool mapsOn() const { return !m_mapsKey.empty(); }

    ContactSearchJob *job() { return m_job.get(); }
    jobs::JobRunner *runner() { return m_runner.get(); }

private:
    const Config &m_config;
    db::Pool &m_pool;
    jobs::Clock &m_clock;
    std::string m_registryUrl;
    std::string m_placesUrl;
    std::string m_mapsKey;
    std::unique_ptr<StandInWorld> m_world;
    std::unique_ptr<DnsStandIn> m_dns;
    std::unique_ptr<AresResolver> m_resolver;
    std::unique_ptr<GuardedFetcher> m_fetcher;
    std::unique_ptr<SitePacer> m_pacer;
    std::unique_ptr<BuilderSearch> m_search;
    std::unique_ptr<ContactSearchJob> m_job;
    std::unique_ptr<jobs::JobRunner> m_runner;
    boost::asio::thread_pool m_phoneWorkers{4};
    bool m_stopped = false;
};

// `gx-backend search-contacts`: runs every queued contact search now, two at
// a time, under the job's lock, and prints what each found. Answers the
// program's exit code.
int searchContactsCommand();

// The user agent of every request of the contact search.
std::string contactSearchUserAgent();

} // namespace gx::contacts
