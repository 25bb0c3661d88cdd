// gx-backend: the hosted backend's REST, Auth, Storage and functions
// interface over a local PostgreSQL, for one PC and for the tests.
#include "config.h"
#include "db/catalogue.h"
#include "db/pool.h"
#include "http/router.h"
#include "http/server.h"
#include "log.h"
#include "mail/mailbox.h"

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

int main()
{
    gx::Config config;
    if (auto problem = gx::loadConfig(config)) {
        std::fprintf(stderr, "gx-backend: %s\n", problem->c_str());
        return 2;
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
    gx::mail::Mailbox mailbox(config.mailboxDir);
    gx::Services services{config, pool, catalogue, mailbox};
    gx::http::Router router(services);

    boost::asio::io_context ioc(config.threads);
    gx::http::Server server(ioc, router, gx::http::Limits{});
    auto bound = server.listen(config.host, config.port);
    if (auto *problem = std::get_if<std::string>(&bound)) {
        std::fprintf(stderr, "gx-backend: %s\n", problem->c_str());
        return 1;
    }
    boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code &, int) {
        gx::logLine("stopping");
        server.stop();
        ioc.stop();
    });
    std::printf("gx-backend listening on http://%s:%u\n", config.host.c_str(),
                std::get<unsigned short>(bound));
    std::fflush(stdout);

    std::vector<std::thread> threads;
    for (int i = 1; i < config.threads; ++i)
        threads.emplace_back([&ioc] { ioc.run(); });
    ioc.run();
    for (auto &t : threads)
        t.join();
    gx::logLine("stopped");
    return 0;
}
