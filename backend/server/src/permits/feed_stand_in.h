#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace gx::permits {

// What the stand-in answers to one request.
struct StandInReply
{
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // Waits this long before answering (a feed that does not answer in time).
    int delayMs = 0;
    // Announces the whole body but sends only half of it, then closes.
    bool cutShort = false;
};

// A small HTTP server on 127.0.0.1 that answers as a city's export would:
// the local backend's stand-in for the permit feeds (these machines reach no
// city), and the tests' feed with its faults. One request at a time, on a
// thread of its own.
class FeedStandIn
{
public:
    using Handler = std::function<StandInReply(const std::string &target)>;
    explicit FeedStandIn(Handler handler);
    ~FeedStandIn();
    FeedStandIn(const FeedStandIn &) = delete;
    FeedStandIn &operator=(const FeedStandIn &) = delete;

    // Listens on `port` (0: any free one); answers the address to read, or
    // empty when it cannot listen.
    std::string start(unsigned short port = 0);
    void stop();

private:
    void serve();

    Handler m_handler;
    boost::asio::io_context m_ioc;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
};

// The sample exports kept in the repository, answered by feed id (the file
// `<id>.json` or `<id>.csv` of `folder`; a file `<id>.unavailable` makes the
// feed answer 503), with every date moved forward so that the newest date of
// the samples (the file ANCHOR, an ISO date) is `today`.
FeedStandIn::Handler sampleFeeds(const std::string &folder, std::function<std::string()> today);

// The text with every ISO date ("2026-01-15") and every time in milliseconds
// since 1970 that falls between 2000 and 2100 (as ArcGIS gives dates) moved
// by `days`.
std::string shiftDates(const std::string &text, int days);

} // namespace gx::permits
