#pragma once

#include "loopback_server.h"

#include <mutex>
#include <string>
#include <vector>

namespace gx::testing {

// A small POP3 server on 127.0.0.1 holding one mailbox (CAPA, USER, PASS,
// STAT, LIST, RETR, DELE, RSET, NOOP, QUIT), for the bounce reader's tests.
// Deletions take effect at QUIT, as POP3 has it. One connection at a time.
class Pop3StandIn final : public LoopbackServer
{
public:
    ~Pop3StandIn() override { stop(); }

    void add(std::string message);
    std::vector<std::string> messages() const;
    std::string lastLogin() const;

private:
    void session(boost::asio::ip::tcp::socket &socket) override;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::string m_login;
};

} // namespace gx::testing
