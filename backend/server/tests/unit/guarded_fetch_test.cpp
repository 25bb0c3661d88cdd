// The fetcher against the stand-in world over real HTTP and a real name
// server: every forbidden address kind is refused before and after a
// redirect, a name that resolves to loopback or a private network is
// refused, and pages that never end, never answer or are too large end with
// a reason.
#include "contacts/dns_stand_in.h"
#include "contacts/guarded_fetch.h"
#include "contacts/stand_in_world.h"

#include <gtest/gtest.h>

namespace gx::contacts {
namespace {

using namespace std::chrono_literals;

class GuardedFetchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_world = new StandInWorld(GX_CONTACT_STAND_INS, "test-maps-key");
        ASSERT_EQ(s_world->start(), "");
        s_dns = new DnsStandIn(s_world->dnsAddresses(), s_world->mailDomains());
        s_servers = s_dns->start();
        ASSERT_FALSE(s_servers.empty());
        s_resolver = new AresResolver(s_servers);
        std::map<std::string, std::string> standIns;
        for (const auto &host : s_world->hosts())
            standIns[host] = s_world->endpoint();
        s_fetcher = new GuardedFetcher(*s_resolver, standIns, "GantrexContactSearch/test");
    }
    static void TearDownTestSuite()
    {
        delete s_fetcher;
        delete s_resolver;
        s_dns->stop();
        delete s_dns;
        s_world->stop();
        delete s_world;
    }

    static FetchResult get(const std::string &url, FetchLimits limits = {})
    {
        return s_fetcher->fetch(FetchRequest{url, "GET", {}, ""}, limits);
    }

    static StandInWorld *s_world;
    static DnsStandIn *s_dns;
    static AresResolver *s_resolver;
    static GuardedFetcher *s_fetcher;
    static std::string s_servers;
};

StandInWorld *GuardedFetchTest::s_world = nullptr;
DnsStandIn *GuardedFetchTest::s_dns = nullptr;
AresResolver *GuardedFetchTest::s_resolver = nullptr;
GuardedFetcher *GuardedFetchTest::s_fetcher = nullptr;
std::string GuardedFetchTest::s_servers;

TEST_F(GuardedFetchTest, ReadsAStandInSiteAndFollowsAGoodRedirect)
{
    auto direct = get("http://northshoreframing.example.test/contact-us");
    ASSERT_TRUE(std::holds_alternative<FetchAnswer>(direct)) << std::get<FetchFailure>(direct).sentence;
    EXPECT_EQ(std::get<FetchAnswer>(direct).status, 200);
    EXPECT_NE(std::get<FetchAnswer>(direct).body.find("info@northshoreframing.example.test"),
              std::string::npos);

    auto redirected = get("http://to-good.example.test/");
    ASSERT_TRUE(std::holds_alternative<FetchAnswer>(redirected));
    EXPECT_EQ(std::get<FetchAnswer>(redirected).url, "http://northshoreframing.example.test/");
}

TEST_F(GuardedFetchTest, RefusesEveryForbiddenAddressBeforeAndAfterARedirect)
{
    struct Case
    {
        const char *url;
        const char *reason;
    };
    const Case cases[] = {
        // Asked for directly.
        {"http://127.0.0.1/", "loopback"},
        {"http://[::1]/", "loopback"},
        {"http://10.0.0.1/", "private network"},
        {"http://[::ffff:192.168.0.1]/", "private network"},
        {"http://169.254.169.254/latest/meta-data/", "link-local"},
        {"http://224.0.0.251/", "multicast"},
        {"http://0.0.0.0/", "unspecified"},
        {"http://100.64.0.9/", "reserved"},
        {"ftp://northshoreframing.example.test/", "only http and https"},
        {"http://northshoreframing.example.test:8080/", "only ports 80 and 443"},
        // Names that resolve inside.
        {"http://localhost/", "loopback"},
        {"http://loopback.example.test/", "loopback"},
        {"http://v6-loopback.example.test/", "loopback"},
        {"http://intranet.example.test/", "private network"},
        {"http://v6-unique-local.example.test/", "private network"},
        {"http://linklocal.example.test/", "link-local"},
        {"http://multicast.example.test/", "multicast"},
        {"http://shared.example.test/", "reserved"},
        {"http://nowhere.example.test/", "does not exist"},
        // After a redirect.
        {"http://to-loopback.example.test/", "redirected to 127.0.0.1, a loopback"},
        {"http://to-localhost.example.test/", "redirected to localhost, which is at a loopback"},
        {"http://to-v6-loopback.example.test/", "loopback"},
        {"http://to-private.example.test/", "redirected to 192.168.1.1, a private network"},
        {"http://to-v4-mapped.example.test/", "private network"},
        {"http://to-intranet-name.example.test/",
         "redirected to intranet.example.test, which is at a private"},
        {"http://to-metadata.example.test/", "link-local"},
        {"http://to-multicast.example.test/", "multicast"},
        {"http://to-other-port.example.test/", "only ports 80 and 443"},
        {"http://to-file.example.test/", "only http and https"},
        {"http://loop.example.test/", "redirected more than 3 times"},
    };
    for (const auto &c : cases) {
        auto result = get(c.url, FetchLimits{64 * 1024, 3s, 3});
        ASSERT_TRUE(std::holds_alternative<FetchFailure>(result)) << c.url << " was read";
        const auto &failure = std::get<FetchFailure>(result);
        EXPECT_NE(failure.sentence.find(c.reason), std::string::npos) << c.url << ": " << failure.sentence;
        if (std::string(c.reason) != "does not exist") {
            EXPECT_EQ(failure.fault, FetchFault::Refused) << c.url;
        }
    }
}

TEST_F(GuardedFetchTest, EndsPagesThatAreTooLargeNeverEndOrNeverAnswer)
{
    auto huge = get("http://huge.example.test/", FetchLimits{2 * 1024 * 1024, 20s, 3});
    ASSERT_TRUE(std::holds_alternative<FetchFailure>(huge));
    EXPECT_EQ(std::get<FetchFailure>(huge).fault, FetchFault::TooLarge);
    EXPECT_EQ(std::get<FetchFailure>(huge).sentence, "Its page is larger than 2 MB.");

    auto endless = get("http://endless.example.test/", FetchLimits{1024 * 1024, 20s, 3});
    ASSERT_TRUE(std::holds_alternative<FetchFailure>(endless));
    EXPECT_EQ(std::get<FetchFailure>(endless).fault, FetchFault::TooLarge);

    auto started = std::chrono::steady_clock::now();
    auto silent = get("http://silent.example.test/", FetchLimits{1024 * 1024, 1500ms, 3});
    ASSERT_TRUE(std::holds_alternative<FetchFailure>(silent));
    EXPECT_EQ(std::get<FetchFailure>(silent).fault, FetchFault::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(GuardedFetchTest, KeepsStandInNamesToTheReservedTestDomain)
{
    // A production-looking name given as a stand-in is dropped, so it would
    // be looked up and checked like any other.
    GuardedFetcher fetcher(*s_resolver,
                           {{"builder.ca", s_world->endpoint()}, {"ok.example.test", s_world->endpoint()}},
                           "GantrexContactSearch/test");
    EXPECT_FALSE(fetcher.isStandIn("builder.ca"));
    EXPECT_TRUE(fetcher.isStandIn("ok.example.test"));
    auto result = fetcher.fetch(FetchRequest{"http://builder.ca/", "GET", {}, ""}, FetchLimits{1024, 2s, 0});
    ASSERT_TRUE(std::holds_alternative<FetchFailure>(result));
}

} // namespace
} // namespace gx::contacts
