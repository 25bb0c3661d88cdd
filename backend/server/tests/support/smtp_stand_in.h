#pragma once

#include "loopback_server.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace gx::testing {

// One message a relay took.
struct RelayedMessage
{
    std::string from;
    std::vector<std::string> to;
    std::string data;
    std::string queueId;
};

// A small SMTP server on 127.0.0.1 that answers as a relay would (EHLO,
// AUTH PLAIN and LOGIN, MAIL, RCPT, DATA, RSET, NOOP, QUIT), for the tests and
// the sender's benchmark. One connection at a time, on a thread of its own.
// `refuse` may turn down the end of a message's data: it is asked with the
// number of messages ended so far (taken or not) and answers the reply to
// send instead of taking it ("451 4.3.0 try later"), or empty to take it.
class SmtpStandIn final : public LoopbackServer
{
public:
    using Refusal = std::function<std::string(int attempt)>;
    explicit SmtpStandIn(Refusal refuse = {});
    ~SmtpStandIn() override { stop(); }

    std::vector<RelayedMessage> messages() const;
    // The user name and password of the last AUTH, as the client sent them.
    std::string lastLogin() const;

private:
    void session(boost::asio::ip::tcp::socket &socket) override;

    Refusal m_refuse;
    mutable std::mutex m_mutex;
    std::vector<RelayedMessage> m_messages;
    std::string m_login;
    int m_attempts = 0;
};

} // namespace gx::testing
