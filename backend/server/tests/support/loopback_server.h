#pragma once

#include <atomic>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace gx::testing {

// A server on 127.0.0.1 that serves one connection at a time on a thread of
// its own, with blocking reads: the base of the tests' mail stand-ins. A
// stop wakes a blocked accept or read by shutting its socket down.
class LoopbackServer
{
public:
    LoopbackServer() : m_acceptor(m_ioc) {}
    virtual ~LoopbackServer() = default;
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Listens on `port` (0: any free one); answers the port, or 0.
    unsigned short start(unsigned short port = 0);
    // Call from the derived class's destructor too, before its members go.
    void stop();

protected:
    virtual void session(boost::asio::ip::tcp::socket &socket) = 0;
    bool stopping() const { return m_stopping; }

private:
    void serve();

    boost::asio::io_context m_ioc;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_session = -1;
};

} // namespace gx::testing
