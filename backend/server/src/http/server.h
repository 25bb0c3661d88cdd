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
    // A request header must be whole this long after a new connection
    // opens, or after its first byte on a kept connection.
    int headerSeconds = 10;
    // A kept connection waits this long for its next request.
    int idleSeconds = 60;
    // Bodies and answers move at least this fast once their first
    // graceSeconds are over, and never stall for stallSeconds: a connection
    // slower than that is closed, however much time a whole body would have.
    std::size_t minBytesPerSecond = 4096;
    int graceSeconds = 5;
    int stallSeconds = 10;
    // Past either count a new connection makes room: the oldest idle kept
    // connection goes first, then the oldest that has sent nothing for a
    // second, then the slowest sender or reader; when none of those is
    // there, the new connection is refused.
    int maxConnections = 512;
    // Connections from one client address at a time.
    int maxPerAddress = 256;
    // Connections that have not yet sent a whole request header; past this
    // the oldest of them that has waited a second is dropped for each new
    // one, so a client that opens connections and sends nothing cannot shut
    // others out.
    int maxHalfOpen = 128;
    // Request bodies held in memory by all connections together (bodies
    // that go to disk hold none); a body that does not fit is refused as
    // busy before it is read.
    std::size_t bodyMemoryBytes = 64u << 20;
    // Answers held while they are being sent, all connections together; an
    // answer that does not fit is replaced by a busy refusal.
    std::size_t answerMemoryBytes = 256u << 20;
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
