#pragma once

#include <string>

#include <boost/asio/ip/address.hpp>

namespace gx::contacts {

// What an IP address reaches. Only `Public` addresses are fetched: the
// others lead into the server's own machine, the office network or nowhere
// a web page lives.
enum class AddressKind
{
    Public,
    Loopback,
    Private,
    LinkLocal,
    Multicast,
    Unspecified,
    // Shared, documentation, benchmarking, broadcast and other reserved ranges.
    Reserved,
};

// The kind of `address`; an IPv6 address that carries an IPv4 address
// (mapped, NAT64, 6to4) is the kind of the IPv4 address it carries.
AddressKind classify(const boost::asio::ip::address &address);

// "a loopback address (the server's own machine)", for refusal sentences.
std::string describe(AddressKind kind);

} // namespace gx::contacts
