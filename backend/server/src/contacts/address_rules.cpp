#include "contacts/address_rules.h"

#include <array>
#include <cstdint>

namespace gx::contacts {
namespace {

bool inV4(std::uint32_t address, std::uint32_t network, int bits)
{
    std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (address & mask) == (network & mask);
}

constexpr std::uint32_t v4(int a, int b, int c, int d)
{
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | std::uint32_t(d);
}

AddressKind classifyV4(std::uint32_t a)
{
    if (inV4(a, v4(127, 0, 0, 0), 8))
        return AddressKind::Loopback;
    if (inV4(a, v4(0, 0, 0, 0), 8))
        return AddressKind::Unspecified;
    if (inV4(a, v4(10, 0, 0, 0), 8) || inV4(a, v4(172, 16, 0, 0), 12) || inV4(a, v4(192, 168, 0, 0), 16))
        return AddressKind::Private;
    if (inV4(a, v4(169, 254, 0, 0), 16))
        return AddressKind::LinkLocal;
    if (inV4(a, v4(224, 0, 0, 0), 4))
        return AddressKind::Multicast;
    struct Range
    {
        std::uint32_t network;
        int bits;
    };
    // Carrier-grade NAT, IETF protocol assignments, the three documentation
    // nets, benchmarking, 6to4 relays, and 240/4 with the broadcast address.
    static constexpr std::array<Range, 8> reserved{{{v4(100, 64, 0, 0), 10},
                                                    {v4(192, 0, 0, 0), 24},
                                                    {v4(192, 0, 2, 0), 24},
                                                    {v4(198, 51, 100, 0), 24},
                                                    {v4(203, 0, 113, 0), 24},
                                                    {v4(198, 18, 0, 0), 15},
                                                    {v4(192, 88, 99, 0), 24},
                                                    {v4(240, 0, 0, 0), 4}}};
    for (const auto &r : reserved)
        if (inV4(a, r.network, r.bits))
            return AddressKind::Reserved;
    return AddressKind::Public;
}

std::uint32_t v4At(const boost::asio::ip::address_v6::bytes_type &b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
           std::uint32_t(b[at + 3]);
}

AddressKind classifyV6(const boost::asio::ip::address_v6 &address)
{
    const auto b = address.to_bytes();
    if (address.is_loopback())
        return AddressKind::Loopback;
    if (address.is_unspecified())
        return AddressKind::Unspecified;
    if (address.is_v4_mapped())
        return classifyV4(v4At(b, 12));
    // ::a.b.c.d (the old compatible form) and NAT64's 64:ff9b::/96 carry an
    // IPv4 address in their last four bytes; 6to4's 2002::/16 in bytes 2-5.
    bool zeroHead = true;
    for (std::size_t i = 0; i < 12; ++i)
        zeroHead = zeroHead && b[i] == 0;
    if (zeroHead)
        return classifyV4(v4At(b, 12));
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b) {
        bool rest = true;
        for (std::size_t i = 4; i < 12; ++i)
            rest = rest && b[i] == 0;
        if (rest)
            return classifyV4(v4At(b, 12));
    }
    if (b[0] == 0x20 && b[1] == 0x02)
        return classifyV4(v4At(b, 2));
    if (b[0] == 0xff)
        return AddressKind::Multicast;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)
        return AddressKind::LinkLocal;
    // Site-local (fec0::/10, retired but still routed inside some networks)
    // and unique local addresses (fc00::/7).
    if ((b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) || (b[0] & 0xfe) == 0xfc)
        return AddressKind::Private;
    // Documentation (2001:db8::/32), Teredo and ORCHID (2001::/23 holds
    // both), discard-only (100::/64): never a web server's own address.
    if ((b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) ||
        (b[0] == 0x20 && b[1] == 0x01 && b[2] < 0x02) || (b[0] == 0x01 && b[1] == 0x00))
        return AddressKind::Reserved;
    // Only the global unicast block 2000::/3 is on the internet.
    if ((b[0] & 0xe0) != 0x20)
        return AddressKind::Reserved;
    return AddressKind::Public;
}

} // namespace

AddressKind classify(const boost::asio::ip::address &address)
{
    if (address.is_v4())
        return classifyV4(address.to_v4().to_uint());
    return classifyV6(address.to_v6());
}

std::string describe(AddressKind kind)
{
    switch (kind) {
    case AddressKind::Public:
        return "a public address";
    case AddressKind::Loopback:
        return "a loopback address (the server's own machine)";
    case AddressKind::Private:
        return "a private network address";
    case AddressKind::LinkLocal:
        return "a link-local address";
    case AddressKind::Multicast:
        return "a multicast address";
    case AddressKind::Unspecified:
        return "an unspecified address";
    case AddressKind::Reserved:
        return "a reserved address";
    }
    return "an address of no known kind";
}

} // namespace gx::contacts
