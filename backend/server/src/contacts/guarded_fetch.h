#pragma once

#include "contacts/address_rules.h"
#include "contacts/resolver.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gx::contacts {

struct FetchLimits
{
    std::size_t maxBytes = 2 * 1024 * 1024;
    // For the whole fetch, redirects included.
    std::chrono::milliseconds timeout = std::chrono::seconds(8);
    int maxRedirects = 3;
};

struct FetchRequest
{
    std::string url;
    // GET follows redirects; POST is answered as it comes.
    std::string method = "GET";
    std::vector<std::string> headers;
    std::string body;
};

// What a fetch ended with, when it has no answer to give.
enum class FetchFault
{
    // The address is not one the search may open: another scheme or port,
    // a forbidden address before or after a redirect, too many redirects.
    Refused,
    // No connection or no complete answer: the site may work later.
    Unreachable,
    TimedOut,
    TooLarge,
};

struct FetchFailure
{
    FetchFault fault;
    std::string sentence;
};

struct FetchAnswer
{
    // The address that answered, after redirects.
    std::string url;
    long status = 0;
    std::string contentType;
    std::string body;
};

using FetchResult = std::variant<FetchAnswer, FetchFailure>;

// The one way the contact search reads a web address, because the
// addresses come from outside data (a map place, a customer's e-mail, a
// page's links, a redirect): http and https only, on ports 80 and 443; the
// host name resolved here and every address it has checked, so nothing
// inside the office network or on the server's own machine is ever
// reached; curl is given only those checked addresses and refused at the
// socket any other; redirects followed one by one, each checked again; a
// size and a time limit; no cookies; no proxy from the environment.
//
// `standIns` maps made-up host names to a local stand-in server
// ("127.0.0.1:port"). It is given only to a development backend (the owner
// of the fetcher makes sure), and only names under the reserved top-level
// domain .test, which no real site can have, are kept.
class GuardedFetcher
{
public:
    GuardedFetcher(Resolver &resolver, std::map<std::string, std::string> standIns, std::string userAgent);

    FetchResult fetch(const FetchRequest &request, const FetchLimits &limits) const;

    // Whether `host` is one of the stand-in names.
    bool isStandIn(const std::string &host) const;

private:
    Resolver &m_resolver;
    std::map<std::string, std::string> m_standIns;
    std::string m_userAgent;
};

// The checked parts of an address the search may open, or why it may not.
struct WebAddress
{
    std::string scheme; // "http" or "https"
    std::string host;   // lower case; an IPv6 literal without brackets
    unsigned short port = 0;
    std::optional<boost::asio::ip::address> literal;
    std::string text; // the address to ask for, without its fragment
};
std::variant<WebAddress, std::string> checkWebAddress(const std::string &url);

} // namespace gx::contacts
