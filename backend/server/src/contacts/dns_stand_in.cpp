#include "contacts/dns_stand_in.h"

#include "common/text.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gx::contacts {
namespace {

constexpr int typeA = 1, typeMx = 15, typeAaaa = 28;

void put16(std::string &out, int v)
{
    out.push_back(static_cast<char>((v >> 8) & 0xff));
    out.push_back(static_cast<char>(v & 0xff));
}

std::string encodedName(const std::string &name)
{
    std::string out;
    std::size_t start = 0;
    while (start < name.size()) {
        auto dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        out.push_back(static_cast<char>(dot - start));
        out.append(name, start, dot - start);
        start = dot + 1;
    }
    out.push_back('\0');
    return out;
}

} // namespace

DnsStandIn::DnsStandIn(std::map<std::string, std::string> addresses, std::set<std::string> mailDomains)
    : m_addresses(std::move(addresses)), m_mailDomains(std::move(mailDomains))
{
}

DnsStandIn::~DnsStandIn()
{
    stop();
}

std::string DnsStandIn::start()
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket < 0)
        return "";
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    socklen_t length = sizeof at;
    if (::bind(m_socket, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&at), &length) != 0) {
        ::close(m_socket);
        m_socket = -1;
        return "";
    }
    timeval wait{0, 200000};
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    m_thread = std::thread([this] { serve(); });
    return "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
}

void DnsStandIn::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

void DnsStandIn::serve()
{
    char buffer[512];
    while (!m_stopping) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        auto n = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (n <= 12)
            continue;
        auto reply = answer(std::string(buffer, static_cast<std::size_t>(n)));
        if (!reply.empty())
            ::sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), length);
    }
}

std::string DnsStandIn::answer(const std::string &query) const
{
    // The question: labels from byte 12, then type and class.
    std::size_t at = 12;
    std::string name;
    while (at < query.size() && query[at] != 0) {
        auto length = static_cast<unsigned char>(query[at]);
        if (length > 63 || at + 1 + length > query.size())
            return "";
        name += (name.empty() ? "" : ".") + query.substr(at + 1, length);
        at += 1 + length;
    }
    if (at + 5 > query.size())
        return "";
    name = text::lowerAscii(name);
    int type = static_cast<unsigned char>(query[at + 1]) << 8 | static_cast<unsigned char>(query[at + 2]);
    std::string question = query.substr(12, at + 5 - 12);

    std::vector<std::string> records;
    auto address = m_addresses.find(name);
    bool known = address != m_addresses.end() || m_mailDomains.count(name) > 0;
    if (type == typeA && address != m_addresses.end()) {
        in_addr v4{};
        if (inet_pton(AF_INET, address->second.c_str(), &v4) == 1)
            records.push_back(std::string("\xc0\x0c", 2) +
                              std::string("\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 10) +
                              std::string(reinterpret_cast<const char *>(&v4), 4));
    } else if (type == typeAaaa && address != m_addresses.end()) {
        in6_addr v6{};
        if (inet_pton(AF_INET6, address->second.c_str(), &v6) == 1)
            records.push_back(std::string("\xc0\x0c", 2) +
                              std::string("\x00\x1c\x00\x01\x00\x00\x00\x3c\x00\x10", 10) +
                              std::string(reinterpret_cast<const char *>(&v6), 16));
    } else if (type == typeMx && m_mailDomains.count(name)) {
        auto exchange = encodedName("mail." + name);
        std::string record("\xc0\x0c\x00\x0f\x00\x01\x00\x00\x00\x3c", 10);
        put16(record, static_cast<int>(exchange.size() + 2));
        put16(record, 10);
        record += exchange;
        records.push_back(record);
    }
    std::string out = query.substr(0, 2);
    // Response, authoritative, recursion desired copied, recursion available;
    // NXDOMAIN for a name nobody has.
    out.push_back(static_cast<char>(0x84 | (query[2] & 0x01)));
    out.push_back(static_cast<char>(0x80 | (known ? 0 : 3)));
    put16(out, 1);
    put16(out, static_cast<int>(records.size()));
    put16(out, 0);
    put16(out, 0);
    out += question;
    for (const auto &r : records)
        out += r;
    return out;
}

} // namespace gx::contacts
