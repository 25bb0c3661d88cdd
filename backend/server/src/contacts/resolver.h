#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace gx::contacts {

// Whether a domain receives mail, as its MX records say.
enum class MailServer
{
    Found,
    // No MX record, a "null MX" (the domain says it takes no mail), or no
    // such domain.
    None,
    // The lookup itself failed or ran out of time: nothing is known.
    Unknown,
};

// Name lookups of the contact search: the addresses a host name has, and
// whether an e-mail domain has a mail server.
class Resolver
{
public:
    virtual ~Resolver() = default;
    // Every address of `host` (files first, then DNS), or the sentence
    // saying why there is none.
    virtual std::variant<std::vector<boost::asio::ip::address>, std::string>
    addresses(const std::string &host, std::chrono::milliseconds limit) = 0;
    virtual MailServer mailServer(const std::string &domain, std::chrono::milliseconds limit) = 0;
};

// The resolver on c-ares, one channel per lookup (safe on any thread). With
// `servers` ("127.0.0.1:5353,…") it asks those name servers instead of the
// system's.
class AresResolver final : public Resolver
{
public:
    explicit AresResolver(std::string servers = {});
    std::variant<std::vector<boost::asio::ip::address>, std::string>
    addresses(const std::string &host, std::chrono::milliseconds limit) override;
    MailServer mailServer(const std::string &domain, std::chrono::milliseconds limit) override;

private:
    std::string m_servers;
};

} // namespace gx::contacts
