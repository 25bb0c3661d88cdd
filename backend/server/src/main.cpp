// gx-backend: the hosted backend's REST, Auth, Storage and functions
// interface over a local PostgreSQL, for one PC and for the tests.
#include "auth/sign_in_limiter.h"
#include "common/log.h"
#include "config.h"
#include "contacts/contact_services.h"
#include "db/catalogue.h"
#include "db/pool.h"
#include "gateway/router.h"
#include "http/server.h"
#include "jobs/clock.h"
#include "mail/bounce_reader.h"
#include "mail/outbox.h"
#include "mail/sender.h"
#include "permits/permit_feeds.h"
#include "reminders/morning_reminder.h"
#include "sites/pending_tags.h"
#include "storage/field_photo_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

int main(int argc, char **argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "scan-permits")
        return gx::permits::scanPermitsCommand();
    if (argc > 1 && std::string_view(argv[1]) == "search-contacts")
        return gx::contacts::searchContactsCommand();
    gx::Config config;
    if (auto problem = gx::loadConfig(config)) {
        std::fprintf(stderr, "gx-backend: %s\n", problem->c_str());
        return 2;
    }
    if (!config.logFile.empty()) {
        if (auto problem = gx::logToFile(config.logFile, config.logMaxBytes); !problem.empty()) {
            std::fprintf(stderr, "gx-backend: %s\n", problem.c_str());
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(config.storageDir, ec);
    std::filesystem::create_directories(config.mailboxDir, ec);

    gx::db::Pool pool(config.databaseUrl, config.poolSize, config.statementTimeoutMs);
    if (!pool.connect()) {
        std::fprintf(stderr, "gx-backend: cannot reach the database (see the line above)\n");
        return 1;
    }
    gx::db::CatalogueCache catalogue(pool);
    if (!catalogue.current()) {
        std::fprintf(stderr, "gx-backend: cannot read the database catalogue\n");
        return 1;
    }
    gx::auth::SignInLimiter signInLimiter;
    gx::auth::SignInLimiter codeLimiter({.perAccount = 0, .perAddress = 20});
    gx::jobs::SystemClock jobClock;
    gx::storage::FieldPhotoCheck fieldPhotoCheck(config, pool, jobClock);
    gx::sites::PendingTagCleanup pendingTagCleanup(pool, jobClock);
    gx::mail::Outbox outbox(config.mail);
    gx::Services services{config, pool, catalogue, outbox, signInLimiter, codeLimiter, &fieldPhotoCheck};
    gx::contacts::ContactServices contactServices(config, pool, jobClock);
    services.contacts = &contactServices;
    gx::gateway::Router router(services, gx::gateway::BodyLimits{});

    // One event loop per thread, each with its share of the database
    // connections: a request stays on its loop from accept to answer, and
    // waits on the database without holding the thread.
    int threads = config.threads;
    if (threads == 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = std::min(threads, config.poolSize);
    std::vector<std::unique_ptr<boost::asio::io_context>> owned;
    std::vector<boost::asio::io_context *> loops;
    for (int i = 0; i < threads; ++i) {
        owned.push_back(std::make_unique<boost::asio::io_context>(1));
        loops.push_back(owned.back().get());
        pool.addLoop(*loops.back(), config.poolSize / threads + (i < config.poolSize % threads ? 1 : 0));
    }
    auto &ioc = *loops.front();
    gx::http::Limits limits;
    limits.maxConnections = config.maxConnections;
    limits.maxPerAddress = config.maxConnectionsPerAddress;
    limits.bodyMemoryBytes = static_cast<std::size_t>(config.bodyMemoryMb) << 20;
    limits.answerMemoryBytes = static_cast<std::size_t>(config.answerMemoryMb) << 20;
    gx::http::Server server(loops, router, limits);
    auto bound = server.listen(config.host, config.port);
    if (auto *problem = std::get_if<std::string>(&bound)) {
        std::fprintf(stderr, "gx-backend: %s\n", problem->c_str());
        return 1;
    }
    boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code &, int) {
        gx::logLine("stopping");
        server.stop();
        for (auto *loop : loops)
            loop->stop();
    });
    std::printf("gx-backend listening on http://%s:%u\n", config.host.c_str(),
                std::get<unsigned short>(bound));
    std::fflush(stdout);
    gx::logLine(std::string("backend kind: ") + gx::backendKindName(config.backendKind));
    // Told to listen beyond this PC: say so, it is a choice to be seen.
    if (config.host != "127.0.0.1" && config.host != "::1" && config.host != "localhost")
        gx::logLine("listening on " + config.host +
                    ", not only on this PC: other computers that reach this address can use the backend");

    // One-click unsubscribes come back to the address the server listens on
    // unless the address the recipients reach it by is set.
    if (config.mail.publicBackendUrl.empty())
        config.mail.publicBackendUrl =
            "http://" + config.host + ":" + std::to_string(std::get<unsigned short>(bound));
    gx::mail::Outbox leadOutbox(config.mail);
    gx::mail::MailSender mailSender(leadOutbox, pool, jobClock);
    mailSender.start();
    gx::mail::BounceReader bounceReader(config.mail.bounceMailbox, pool, jobClock);
    if (bounceReader.configured())
        bounceReader.start();
    fieldPhotoCheck.start();
    gx::permits::PermitFeeds permitFeeds(config, pool, jobClock);
    if (auto problem = permitFeeds.start())
        gx::logLine("permit feeds: " + *problem + "; the feeds are not scanned");
    pendingTagCleanup.start();
    if (auto problem = contactServices.start(config.contactSearch))
        gx::logLine("contact search: " + *problem + "; no contact search runs");
    gx::reminders::MorningReminder morningReminder(config, pool, jobClock);
    morningReminder.start();
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < loops.size(); ++i)
        workers.emplace_back([loop = loops[i]] {
            auto work = boost::asio::make_work_guard(*loop);
            loop->run();
        });
    ioc.run();
    for (auto &t : workers)
        t.join();
    mailSender.stop();
    bounceReader.stop();
    fieldPhotoCheck.stop();
    permitFeeds.stop();
    pendingTagCleanup.stop();
    contactServices.stop();
    morningReminder.stop();
    // Requests still waiting are dropped with their loops, after everything
    // declared below them; the connections of the loops go first.
    pool.close();
    gx::logLine("stopped");
    return 0;
}
