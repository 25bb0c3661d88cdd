#pragma once

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gx::contacts {

// A small DNS server on 127.0.0.1 (UDP) for the made-up names of the stand-in
// world: the addresses some names have (a name that leads to loopback or a
// private network, for the fetcher's refusals) and which domains have a
// mail server. Every other name does not exist.
class DnsStandIn
{
public:
    DnsStandIn(std::map<std::string, std::string> addresses, std::set<std::string> mailDomains);
    ~DnsStandIn();
    DnsStandIn(const DnsStandIn &) = delete;
    DnsStandIn &operator=(const DnsStandIn &) = delete;

    // Answers "127.0.0.1:port", or empty when it cannot listen.
    std::string start();
    void stop();

private:
    void serve();
    std::string answer(const std::string &query) const;

    std::map<std::string, std::string> m_addresses;
    std::set<std::string> m_mailDomains;
    int m_socket = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
};

} // namespace gx::contacts
