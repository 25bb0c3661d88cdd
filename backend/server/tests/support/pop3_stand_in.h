#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace gx::testing {

// A small POP3 server on 127.0.0.1 holding one mailbox (CAPA, USER, PASS,
// STAT, LIST, RETR, DELE, RSET, NOOP, QUIT), for the bounce reader's tests.
// Deletions take effect at QUIT, as POP3 has it. One connection at a time.
class Pop3StandIn
{
public:
    Pop3StandIn() : m_acceptor(m_ioc) {}
    ~Pop3StandIn();
    Pop3StandIn(const Pop3StandIn &) = delete;
    Pop3StandIn &operator=(const Pop3StandIn &) = delete;

    unsigned short start();
    void stop();

    void add(std::string message);
    std::vector<std::string> messages() const;
    std::string lastLogin() const;

private:
    void serve();
    void session(boost::asio::ip::tcp::socket &socket);

    boost::asio::io_context m_ioc;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_session = -1;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::string m_login;
};

} // namespace gx::testing
