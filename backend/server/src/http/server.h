#pragma once

#include "http/handler.h"

#include <memory>

#include <string>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace gx::http {

struct Limits
{
    std::size_t headerBytes = 16 * 1024;
    // A new connection has this long to send its first request header.
    int headerSeconds = 10;
    int readSeconds = 30;
    int idleSeconds = 60;
    int maxConnections = 512;
    // Connections from one client address at a time.
    int maxPerAddress = 256;
    // Connections that have not yet sent a whole request header; past this,
    // or past the limit of one address, the oldest of them that has waited
    // a second is dropped for each new one, so a client that opens
    // connections and sends nothing cannot shut others out.
    int maxHalfOpen = 128;
};

// Accepts connections on host:port (0 = any free port) and hands each
// request to the handler. Each event loop is run by one thread; accepted
// connections are dealt to the loops in turn and stay on theirs, so a
// request never changes threads. Runs until stop().
class Server
{
public:
    Server(std::vector<boost::asio::io_context *> loops, RequestHandler &handler, Limits limits);
    // Before the loops are destroyed.
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    // Binds; answers the port or an error sentence.
    std::variant<unsigned short, std::string> listen(const std::string &host, unsigned short port);
    void stop();

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace gx::http
