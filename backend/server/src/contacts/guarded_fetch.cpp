#include "contacts/guarded_fetch.h"

#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/url.hpp>

namespace gx::contacts {
namespace {

namespace urls = boost::urls;
using Clock = std::chrono::steady_clock;

std::once_flag g_curl;

struct CurlFree
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// A host name as DNS has it: letters, digits and hyphens in labels of 1 to
// 63, at most 253 in all, and a last label that is not a number (so
// "2130706433" or "0x7f.1" are never taken for names).
bool plainHostName(const std::string &host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.')
        return false;
    std::size_t start = 0;
    std::string last;
    while (start <= host.size()) {
        auto dot = host.find('.', start);
        if (dot == std::string::npos)
            dot = host.size();
        auto label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!std::islower(c) && !std::isdigit(c) && c != '-')
                return false;
        last = label;
        start = dot + 1;
    }
    bool numeric = true;
    for (unsigned char c : last)
        numeric = numeric && (std::isdigit(c) || c == 'x');
    return !numeric;
}

// What the socket check allows: exactly these addresses (on any port for
// checked names, on one port for a stand-in).
struct Allowed
{
    std::set<std::string> addresses;
    std::optional<unsigned short> port;
    bool refused = false;
    std::string refusedWhat;
};

std::string addressText(const sockaddr *sa, unsigned short &port)
{
    char out[INET6_ADDRSTRLEN] = {};
    if (sa->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
        port = ntohs(in->sin_port);
        inet_ntop(AF_INET, &in->sin_addr, out, sizeof out);
    } else if (sa->sa_family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(sa);
        port = ntohs(in->sin6_port);
        inet_ntop(AF_INET6, &in->sin6_addr, out, sizeof out);
    }
    return out;
}

curl_socket_t openCheckedSocket(void *user, curlsocktype purpose, curl_sockaddr *address)
{
    auto *allowed = static_cast<Allowed *>(user);
    unsigned short port = 0;
    auto text = addressText(&address->addr, port);
    bool ok = purpose == CURLSOCKTYPE_IPCXN && !text.empty() && allowed->addresses.count(text) > 0 &&
              (!allowed->port || *allowed->port == port);
    if (!ok) {
        allowed->refused = true;
        allowed->refusedWhat = text;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

struct Sink
{
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    std::size_t n = size * count;
    if (sink->body.size() + n > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body.append(data, n);
    return n;
}

std::string megabytes(std::size_t bytes)
{
    if (bytes >= 1024 * 1024)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes / 1024) + " KB";
}

FetchFailure failure(FetchFault fault, std::string sentence)
{
    return FetchFailure{fault, std::move(sentence)};
}

} // namespace

std::variant<WebAddress, std::string> checkWebAddress(const std::string &url)
{
    auto parsed = urls::parse_uri(url);
    if (!parsed)
        return std::string("it is not a web address");
    urls::url u(*parsed);
    auto scheme = text::lowerAscii(std::string(u.scheme()));
    if (scheme != "http" && scheme != "https")
        return "only http and https addresses are read, not " + scheme + ":";
    if (u.has_userinfo())
        return std::string("an address with a user name or password in it is not read");
    WebAddress out;
    out.scheme = scheme;
    if (u.has_port()) {
        auto port = u.port_number();
        if (port != 80 && port != 443)
            return "only ports 80 and 443 are read, not port " + std::string(u.port());
        out.port = port;
    } else {
        out.port = scheme == "https" ? 443 : 80;
    }
    switch (u.host_type()) {
    case urls::host_type::ipv4:
        out.literal = boost::asio::ip::address_v4(u.host_ipv4_address().to_uint());
        out.host = out.literal->to_string();
        break;
    case urls::host_type::ipv6: {
        boost::asio::ip::address_v6::bytes_type bytes;
        auto v6 = u.host_ipv6_address().to_bytes();
        std::copy(v6.begin(), v6.end(), bytes.begin());
        out.literal = boost::asio::ip::address_v6(bytes);
        out.host = out.literal->to_string();
        break;
    }
    case urls::host_type::name: {
        out.host = text::lowerAscii(std::string(u.host()));
        if (!plainHostName(out.host))
            return std::string("the address's host is not a plain host name");
        break;
    }
    case urls::host_type::ipvfuture:
    case urls::host_type::none:
        return std::string("the address has no host that can be read");
    }
    u.remove_fragment();
    u.set_scheme(scheme);
    if (u.encoded_path().empty())
        u.set_path_absolute(true);
    out.text = std::string(u.buffer());
    return out;
}

GuardedFetcher::GuardedFetcher(Resolver &resolver, std::map<std::string, std::string> standIns,
                               std::string userAgent)
    : m_resolver(resolver), m_userAgent(std::move(userAgent))
{
    std::call_once(g_curl, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    for (auto &[host, endpoint] : standIns)
        if (text::endsWith(host, ".test") && plainHostName(host))
            m_standIns[host] = endpoint;
}

bool GuardedFetcher::isStandIn(const std::string &host) const
{
    return m_standIns.count(text::lowerAscii(host)) > 0;
}

FetchResult GuardedFetcher::fetch(const FetchRequest &request, const FetchLimits &limits) const
{
    const auto deadline = Clock::now() + limits.timeout;
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
        auto checked = checkWebAddress(url);
        if (auto *why = std::get_if<std::string>(&checked))
            return failure(FetchFault::Refused,
                           (hop ? "It redirected to an address that is not read: " : "") + *why + ".");
        const auto &address = std::get<WebAddress>(checked);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return failure(FetchFault::TimedOut, "It did not answer in time.");

        Allowed allowed;
        std::unique_ptr<curl_slist, ListFree> resolve, connectTo;
        auto standIn = m_standIns.find(address.host);
        if (standIn != m_standIns.end() && !address.literal) {
            // A made-up name of a development backend's stand-in: reached at
            // the stand-in's own address and port only.
            const auto &endpoint = standIn->second;
            auto colon = endpoint.rfind(':');
            allowed.addresses.insert(endpoint.substr(0, colon));
            allowed.port = static_cast<unsigned short>(std::stoi(endpoint.substr(colon + 1)));
            connectTo.reset(curl_slist_append(
                nullptr, (address.host + ":" + std::to_string(address.port) + ":" + endpoint).c_str()));
        } else {
            std::vector<boost::asio::ip::address> found;
            if (address.literal) {
                found.push_back(*address.literal);
            } else {
                auto looked =
                    m_resolver.addresses(address.host, std::min(left, std::chrono::milliseconds(5000)));
                if (auto *why = std::get_if<std::string>(&looked))
                    return failure(FetchFault::Unreachable, "It could not be reached: " + *why + ".");
                found = std::get<std::vector<boost::asio::ip::address>>(looked);
            }
            std::string pinned;
            for (const auto &ip : found) {
                auto kind = classify(ip);
                if (kind != AddressKind::Public)
                    return failure(
                        FetchFault::Refused,
                        std::string(hop ? "It redirected to " : "Its address is ") +
                            (address.literal ? ip.to_string() + ", " : address.host + ", which is at ") +
                            describe(kind) + ", so it is not read.");
                allowed.addresses.insert(ip.to_string());
                pinned +=
                    (pinned.empty() ? "" : ",") + (ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string());
            }
            if (!address.literal)
                resolve.reset(curl_slist_append(
                    nullptr, (address.host + ":" + std::to_string(address.port) + ":" + pinned).c_str()));
        }

        std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
        if (!curl)
            return failure(FetchFault::Unreachable, "No HTTP client could be made.");
        Sink sink;
        sink.maxBytes = limits.maxBytes;
        std::unique_ptr<curl_slist, ListFree> headers;
        for (const auto &h : request.headers)
            headers.reset(curl_slist_append(headers.release(), h.c_str()));
        CURL *c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, address.text.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min<long long>(left.count(), 5000)));
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(c, CURLOPT_USERAGENT, m_userAgent.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openCheckedSocket);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &allowed);
        if (resolve)
            curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
        if (connectTo)
            curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());
        if (headers)
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        if (request.method == "POST") {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        CURLcode code = curl_easy_perform(c);
        if (allowed.refused)
            return failure(FetchFault::Refused, "It led to " + allowed.refusedWhat +
                                                    ", which was not checked, so "
                                                    "it is not read.");
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return failure(FetchFault::TooLarge,
                           "Its page is larger than " + megabytes(limits.maxBytes) + ".");
        if (code == CURLE_OPERATION_TIMEDOUT)
            return failure(FetchFault::TimedOut, "It did not answer in time.");
        if (code != CURLE_OK)
            return failure(FetchFault::Unreachable,
                           std::string("It could not be read: ") + curl_easy_strerror(code) + ".");
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        char *location = nullptr;
        if (request.method == "GET" && status >= 300 && status < 400 &&
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            if (hop >= limits.maxRedirects)
                return failure(FetchFault::Refused,
                               "It redirected more than " + std::to_string(limits.maxRedirects) + " times.");
            url = location;
            continue;
        }
        FetchAnswer answer;
        answer.url = address.text;
        answer.status = status;
        char *type = nullptr;
        if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            answer.contentType = type;
        answer.body = std::move(sink.body);
        return answer;
    }
}

} // namespace gx::contacts
