// What the contact search reads out of outside data: which addresses it
// may open, e-mail addresses and phone numbers in page text, the "no
// unsolicited e-mail" statement, robots rules, registry names, and pages
// that are not what they claim to be.
#include "contacts/address_rules.h"
#include "contacts/contact_rules.h"
#include "contacts/guarded_fetch.h"
#include "contacts/page_reader.h"
#include "contacts/registry_client.h"
#include "contacts/robots.h"

#include <gtest/gtest.h>

namespace gx::contacts {
namespace {

TEST(ContactReadingTest, ClassifiesEveryAddressKindTheFetcherMustRefuse)
{
    struct Case
    {
        const char *address;
        AddressKind kind;
    };
    const Case cases[] = {
        {"93.184.216.34", AddressKind::Public},
        {"2606:4700::1111", AddressKind::Public},
        {"127.0.0.1", AddressKind::Loopback},
        {"127.255.0.9", AddressKind::Loopback},
        {"::1", AddressKind::Loopback},
        {"::ffff:127.0.0.1", AddressKind::Loopback},
        {"10.1.2.3", AddressKind::Private},
        {"172.16.0.1", AddressKind::Private},
        {"172.31.255.255", AddressKind::Private},
        {"192.168.0.10", AddressKind::Private},
        {"fd00::7", AddressKind::Private},
        {"::ffff:10.0.0.1", AddressKind::Private},
        {"64:ff9b::a00:1", AddressKind::Private},
        {"2002:c0a8:101::1", AddressKind::Private},
        {"169.254.169.254", AddressKind::LinkLocal},
        {"fe80::1", AddressKind::LinkLocal},
        {"224.0.0.251", AddressKind::Multicast},
        {"239.1.2.3", AddressKind::Multicast},
        {"ff02::1", AddressKind::Multicast},
        {"0.0.0.0", AddressKind::Unspecified},
        {"::", AddressKind::Unspecified},
        {"100.64.0.9", AddressKind::Reserved},
        {"192.0.2.1", AddressKind::Reserved},
        {"255.255.255.255", AddressKind::Reserved},
        {"2001:db8::1", AddressKind::Reserved},
        {"172.32.0.1", AddressKind::Public},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classify(boost::asio::ip::make_address(c.address)), c.kind) << c.address;
}

TEST(ContactReadingTest, ChecksTheShapeOfAnAddressBeforeAnyLookup)
{
    struct Case
    {
        const char *url;
        const char *problem; // empty: accepted
    };
    const Case cases[] = {
        {"http://northshoreframing.example.test/contact-us#form", ""},
        {"HTTPS://Builder.Example.Test", ""},
        {"http://builder.example.test:443/", ""},
        {"ftp://builder.example.test/", "only http and https"},
        {"file:///etc/passwd", "only http and https"},
        {"gopher://builder.example.test:70/", "only http and https"},
        {"http://builder.example.test:8080/", "only ports 80 and 443"},
        {"http://user:secret@builder.example.test/", "user name or password"},
        {"http://2130706433/", "not a plain host name"},
        {"http://0x7f.1/", "not a plain host name"},
        {"http://bad_host.example.test/", "not a plain host name"},
        {"not an address", "not a web address"},
    };
    for (const auto &c : cases) {
        auto checked = checkWebAddress(c.url);
        if (c.problem[0] == '\0') {
            EXPECT_TRUE(std::holds_alternative<WebAddress>(checked)) << c.url;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(checked)) << c.url;
            EXPECT_NE(std::get<std::string>(checked).find(c.problem), std::string::npos)
                << c.url << ": " << std::get<std::string>(checked);
        }
    }
    auto kept = std::get<WebAddress>(checkWebAddress("HTTPS://Builder.Example.Test"));
    EXPECT_EQ(kept.text, "https://Builder.Example.Test/");
    EXPECT_EQ(kept.host, "builder.example.test");
    EXPECT_EQ(kept.port, 443);
}

TEST(ContactReadingTest, FindsRealEmailAddressesAndNothingElse)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> emails;
    };
    const Case cases[] = {
        {"Write to Info@NorthShoreFraming.example.test today.", {"info@northshoreframing.example.test"}},
        {"info [at] builder [dot] ca or jobs(at)builder.ca", {"info@builder.ca", "jobs@builder.ca"}},
        {"logo@2x.png and banner@3x.webp", {}},
        {"you@example.com is a placeholder", {}},
        {"a..b@builder.ca, .lead@builder.ca.", {"lead@builder.ca"}},
        {"office@-bad.ca office@bad-.ca", {}},
        {"twice: sales@builder.ca sales@builder.ca", {"sales@builder.ca"}},
        {"@@@@ @ a@b", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(emailsIn(c.text), c.emails) << c.text;
    EXPECT_EQ(emailOfMailto("Estimating%40Builder.ca?subject=Quote"), "estimating@builder.ca");
    EXPECT_EQ(emailOfMailto("not-an-address"), std::nullopt);
}

TEST(ContactReadingTest, FindsPhoneNumbersButNotOtherFigures)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> phones;
    };
    const Case cases[] = {
        {"Call (604) 555-0142 or 778.555.0110", {"+16045550142", "+17785550110"}},
        {"+1 604 555 0123 and 1-604-555-0199", {"+16045550123", "+16045550199"}},
        {"permit 6045550123456 and BP-604-555-0123", {}},
        {"issued 2024-05-17, value $1,250,000", {}},
        {"job line 604 555 01 (press 2)", {}},
        {"area code 123-555-0100 and exchange 604-155-0100", {}},
        {"N11: 611-555-0100 604-911-0100", {}},
        {"fax:604-555-0177.", {"+16045550177"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(phonesIn(c.text), c.phones) << c.text;
    EXPECT_EQ(phoneOfTel("+1-604-555-0142"), "+16045550142");
    EXPECT_EQ(phoneOfTel("6045550142;ext=2"), "+16045550142");
    EXPECT_EQ(phoneOfTel("911"), std::nullopt);
}

TEST(ContactReadingTest, HearsABusinessSayNoToUnsolicitedEmail)
{
    struct Case
    {
        const char *text;
        bool says;
    };
    const Case cases[] = {
        {"Please note: we do not accept unsolicited commercial e-mail at these addresses.", true},
        {"This address may not be used for commercial electronic messages.", true},
        {"No solicitations, please.", true},
        {"We don't want unsolicited sales emails.", true},
        {"We never send unsolicited email to our customers.", true},
        {"Email us for a quote. We answer within a day.", false},
        {"Unsolicited resumes are welcome at jobs@builder.ca.", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(saysNoUnsolicitedEmail(c.text), c.says) << c.text;
}

TEST(ContactReadingTest, ReadsVisibleTextAndLinksButNoCode)
{
    auto page =
        readPage("<html><head><title> Our Team </title><script>var x='a@script.example.test';</script>"
                 "<style>.a:after{content:'b@style.example.test'}</style></head><body>"
                 "<p>Email <a href='mailto:info@builder.ca'>us</a></p><p>Call <a href='tel:6045550142'>"
                 "604-555-0142</a></p><a href='/contact-us'>Contact <b>us</b></a>"
                 "<noscript>c@noscript.example.test</noscript><template>d@t.example.test</template>"
                 "<table><tr><td>604-555-0100</td><td>more</td></tr></table></body></html>");
    EXPECT_EQ(page.title, "Our Team");
    EXPECT_EQ(page.mailtos, std::vector<std::string>{"info@builder.ca"});
    EXPECT_EQ(page.tels, std::vector<std::string>{"6045550142"});
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].href, "/contact-us");
    EXPECT_EQ(page.links[0].text, "Contact us");
    EXPECT_TRUE(emailsIn(page.text).empty()) << page.text;
    EXPECT_EQ(phonesIn(page.text), (std::vector<std::string>{"+16045550142", "+16045550100"}));
}

TEST(ContactReadingTest, ReadsPagesThatAreNotHtmlOrAreNestedBeyondReason)
{
    EXPECT_TRUE(readPage(std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12)).links.empty());
    EXPECT_TRUE(readPage("").text.empty());
    // A page of nothing but opening tags is read to a sane depth, at once,
    // rather than keeping the parser busy for minutes.
    std::string deep = "<p>Call 604-555-0142</p>";
    for (int i = 0; i < 200000; ++i)
        deep += "<div>";
    deep += "<p>Call 604-555-0199</p>";
    auto page = readPage(deep);
    EXPECT_EQ(phonesIn(page.text), std::vector<std::string>{"+16045550142"});
    // Ordinary nesting, void elements and self-closed tags are read whole.
    std::string normal;
    for (int i = 0; i < 200; ++i)
        normal += "<div><br><img src=x /><span>";
    normal += "<p>Call 604-555-0177</p>";
    EXPECT_EQ(phonesIn(readPage(normal).text), std::vector<std::string>{"+16045550177"});
}

TEST(ContactReadingTest, HonoursRobotsRulesForItsOwnNameOrForEveryone)
{
    const char *rules = "User-agent: BadBot\nDisallow: /\n\n"
                        "User-agent: *\nDisallow: /private/\nDisallow: /*.pdf$\nAllow: /private/contact\n";
    auto everyone = RobotsRules::parse(rules, "GantrexContactSearch");
    EXPECT_TRUE(everyone.allows("/"));
    EXPECT_TRUE(everyone.allows("/contact-us"));
    EXPECT_FALSE(everyone.allows("/private/team"));
    EXPECT_TRUE(everyone.allows("/private/contact"));
    EXPECT_FALSE(everyone.allows("/brochure.pdf"));
    EXPECT_TRUE(everyone.allows("/brochure.pdf?x=1"));
    auto named = RobotsRules::parse(
        "User-agent: gantrexcontactsearch\nDisallow: /\n\nUser-agent: *\nAllow: /\n", "GantrexContactSearch");
    EXPECT_FALSE(named.allows("/contact-us"));
    EXPECT_TRUE(RobotsRules::parse("User-agent: *\nDisallow:\n", "x").allows("/anything"));
    EXPECT_FALSE(RobotsRules::disallowAll().allows("/"));
    std::string stars(5000, '*');
    EXPECT_TRUE(RobotsRules::parse("User-agent: *\nDisallow: /" + stars + "x$\n", "x")
                    .allows("/" + std::string(5000, 'a')));
}

TEST(ContactReadingTest, TellsPagesAndSitesApart)
{
    EXPECT_EQ(pageKindOf("/contact-us"), PageKind::Contact);
    EXPECT_EQ(pageKindOf("/About/our-team"), PageKind::About);
    EXPECT_EQ(pageKindOf("/"), PageKind::Home);
    EXPECT_EQ(pageKindOf("/projects"), PageKind::Other);
    EXPECT_EQ(siteHost("WWW.Builder.ca"), "builder.ca");
    EXPECT_TRUE(freeMailDomain("gmail.com"));
    EXPECT_FALSE(freeMailDomain("notgmail.com"));
    EXPECT_TRUE(thirdPartyHost("www.facebook.com"));
    EXPECT_TRUE(thirdPartyHost("m.yelp.ca"));
    EXPECT_FALSE(thirdPartyHost("facebookbuilders.ca"));
    EXPECT_EQ(businessNameKey("NORTH SHORE FRAMING LTD."), "north shore framing");
    EXPECT_EQ(businessNameKey("North Shore Framing Limited"), "north shore framing");
    EXPECT_EQ(businessNameKey("Harbour Roofing & Exteriors"), "harbour roofing & exteriors");
}

} // namespace
} // namespace gx::contacts
