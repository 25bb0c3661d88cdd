#include "contacts/resolver.h"

#include <cstring>
#include <memory>
#include <mutex>

#include <ares.h>
#include <netinet/in.h>
#include <poll.h>

namespace gx::contacts {
namespace {

std::once_flag g_library;

// A c-ares channel for one lookup, driven to its end on this thread.
class Channel
{
public:
    Channel(const std::string &servers, std::chrono::milliseconds limit)
    {
        std::call_once(g_library, [] { ares_library_init(ARES_LIB_INIT_ALL); });
        ares_options options{};
        options.timeout = static_cast<int>(std::max<long long>(200, limit.count() / 2));
        options.tries = 2;
        if (ares_init_options(&m_channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
            m_channel = nullptr;
            return;
        }
        if (!servers.empty() && ares_set_servers_ports_csv(m_channel, servers.c_str()) != ARES_SUCCESS) {
            ares_destroy(m_channel);
            m_channel = nullptr;
        }
        m_deadline = std::chrono::steady_clock::now() + limit;
    }
    ~Channel()
    {
        if (m_channel)
            ares_destroy(m_channel);
    }
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    ares_channel get() const { return m_channel; }

    // Runs the channel's queries until they end or the time is up (then
    // they are cancelled, which calls their callbacks with ARES_ECANCELLED).
    void run()
    {
        for (;;) {
            ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
            int mask = ares_getsock(m_channel, sockets, ARES_GETSOCK_MAXNUM);
            pollfd fds[ARES_GETSOCK_MAXNUM];
            nfds_t count = 0;
            for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
                short events = 0;
                if (ARES_GETSOCK_READABLE(mask, i))
                    events |= POLLIN;
                if (ARES_GETSOCK_WRITABLE(mask, i))
                    events |= POLLOUT;
                if (events)
                    fds[count++] = pollfd{sockets[i], events, 0};
            }
            if (count == 0)
                return;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ares_cancel(m_channel);
                return;
            }
            timeval wanted{static_cast<time_t>(left.count() / 1000),
                           static_cast<suseconds_t>(left.count() % 1000 * 1000)};
            timeval next{};
            ares_timeout(m_channel, &wanted, &next);
            int wait = static_cast<int>(next.tv_sec * 1000 + next.tv_usec / 1000);
            int ready = ::poll(fds, count, std::max(1, wait));
            if (ready <= 0) {
                ares_process_fd(m_channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
                continue;
            }
            for (nfds_t i = 0; i < count; ++i) {
                if (!fds[i].revents)
                    continue;
                ares_process_fd(m_channel,
                                fds[i].revents & (POLLIN | POLLERR | POLLHUP) ? fds[i].fd : ARES_SOCKET_BAD,
                                fds[i].revents & POLLOUT ? fds[i].fd : ARES_SOCKET_BAD);
            }
        }
    }

private:
    ares_channel m_channel = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
};

struct AddressLookup
{
    int status = ARES_ENOTFOUND;
    bool done = false;
    std::vector<boost::asio::ip::address> found;
};

void onAddresses(void *arg, int status, int, ares_addrinfo *result)
{
    auto *lookup = static_cast<AddressLookup *>(arg);
    lookup->done = true;
    lookup->status = status;
    if (status == ARES_SUCCESS && result) {
        for (auto *node = result->nodes; node; node = node->ai_next) {
            if (node->ai_family == AF_INET && node->ai_addrlen >= static_cast<int>(sizeof(sockaddr_in))) {
                const auto *in = reinterpret_cast<const sockaddr_in *>(node->ai_addr);
                lookup->found.push_back(boost::asio::ip::address_v4(ntohl(in->sin_addr.s_addr)));
            } else if (node->ai_family == AF_INET6 &&
                       node->ai_addrlen >= static_cast<int>(sizeof(sockaddr_in6))) {
                const auto *in = reinterpret_cast<const sockaddr_in6 *>(node->ai_addr);
                boost::asio::ip::address_v6::bytes_type bytes;
                std::memcpy(bytes.data(), in->sin6_addr.s6_addr, 16);
                lookup->found.push_back(boost::asio::ip::address_v6(bytes));
            }
        }
    }
    if (result)
        ares_freeaddrinfo(result);
}

struct MailLookup
{
    MailServer answer = MailServer::Unknown;
};

void onMail(void *arg, int status, int, unsigned char *answer, int length)
{
    auto *lookup = static_cast<MailLookup *>(arg);
    if (status == ARES_ENOTFOUND || status == ARES_ENODATA) {
        lookup->answer = MailServer::None;
        return;
    }
    if (status != ARES_SUCCESS)
        return;
    ares_mx_reply *records = nullptr;
    int parsed = ares_parse_mx_reply(answer, length, &records);
    if (parsed == ARES_ENODATA) {
        lookup->answer = MailServer::None;
        return;
    }
    if (parsed != ARES_SUCCESS)
        return;
    // A null MX (one record with an empty host, RFC 7505) says no mail.
    bool any = false;
    for (auto *r = records; r; r = r->next)
        any = any || (r->host && r->host[0] != '\0' && std::strcmp(r->host, ".") != 0);
    ares_free_data(records);
    lookup->answer = any ? MailServer::Found : MailServer::None;
}

} // namespace

AresResolver::AresResolver(std::string servers) : m_servers(std::move(servers)) {}

std::variant<std::vector<boost::asio::ip::address>, std::string>
AresResolver::addresses(const std::string &host, std::chrono::milliseconds limit)
{
    Channel channel(m_servers, limit);
    if (!channel.get())
        return std::string("the name lookup could not start");
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    AddressLookup lookup;
    ares_getaddrinfo(channel.get(), host.c_str(), nullptr, &hints, &onAddresses, &lookup);
    channel.run();
    if (lookup.status == ARES_SUCCESS && !lookup.found.empty())
        return lookup.found;
    if (!lookup.done || lookup.status == ARES_ETIMEOUT || lookup.status == ARES_ECANCELLED)
        return "the name " + host + " was not looked up in time";
    if (lookup.status == ARES_ENOTFOUND || lookup.status == ARES_ENODATA || lookup.status == ARES_SUCCESS)
        return "the name " + host + " does not exist";
    return "the name " + host + " could not be looked up (" + ares_strerror(lookup.status) + ")";
}

MailServer AresResolver::mailServer(const std::string &domain, std::chrono::milliseconds limit)
{
    Channel channel(m_servers, limit);
    if (!channel.get())
        return MailServer::Unknown;
    MailLookup lookup;
    // Class IN (1), type MX (15).
    ares_query(channel.get(), domain.c_str(), 1, 15, &onMail, &lookup);
    channel.run();
    return lookup.answer;
}

} // namespace gx::contacts
