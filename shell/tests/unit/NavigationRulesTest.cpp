#include <gtest/gtest.h>

#include "app/NavigationRules.h"

namespace {

struct Case
{
    const char *url;
    bool allowed;
};

TEST(NavigationGuard, AllowsOnlyTheProgramsOwnPagesAndBlank)
{
    const Case cases[] = {
        {"gantrex://localhost/index.html", true},
        {"gantrex://localhost/#/projects", true},
        {"gantrex://elsewhere/index.html", false},
        {"http://localhost/index.html", false},
        {"https://localhost/", false},
        {"http://localhost:80/", false},
        {"http://localhost:8080/", false},
        {"about:blank", true},
        {"about:srcdoc", false},
        {"https://example.com/", false},
        {"http://localhost:5173/", false},
        {"file:///etc/passwd", false},
        {"data:text/html,hi", false},
        {"javascript:alert(1)", false},
        {"not a url at all", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gx::isAllowedNavigation(QUrl(QString::fromUtf8(c.url)), false), c.allowed) << c.url;
}

TEST(NavigationGuard, DevelopmentBuildsAlsoAllowTheDevPageServerOnItsPortOnly)
{
    EXPECT_TRUE(gx::isAllowedNavigation(QUrl("http://localhost:5173/"), true));
    EXPECT_FALSE(gx::isAllowedNavigation(QUrl("http://localhost:5174/"), true));
    EXPECT_FALSE(gx::isAllowedNavigation(QUrl("https://localhost:5173/"), true));
    EXPECT_FALSE(gx::isAllowedNavigation(QUrl("http://127.0.0.1:5173/"), true));
}

TEST(NavigationGuard, OnlyTheProgramsSchemeCountsAsServedByIt)
{
    EXPECT_TRUE(gx::isServedByProgram(QUrl("gantrex://localhost/x.html")));
    EXPECT_FALSE(gx::isServedByProgram(QUrl("http://localhost/")));
    EXPECT_FALSE(gx::isServedByProgram(QUrl("gantrex://example.com/")));
}

TEST(NewWindowRule, OpensOnlySafePublicHttpsAddressesInTheBrowser)
{
    const QString longPath = QString(2001 - QString("https://example.com/").size(), QLatin1Char('a'));
    const QString exactPath = QString(2000 - QString("https://example.com/").size(), QLatin1Char('a'));
    const Case cases[] = {
        {"https://www.orgbook.gov.bc.ca/entity/BC1234567", true},
        {"https://maps.google.com/?q=49.2,-123.1", true},
        {"http://www.orgbook.gov.bc.ca/entity/BC1234567", false},
        {"https://user:secret@example.com/", false},
        {"https://user@example.com/", false},
        {"https://93.184.216.34/", false},
        {"https://[2606:2800:220:1::1]/", false},
        {"https://intranet/", false},
        {"https://app.localhost/", false},
        {"https://x.localhost/", false},
        {"mailto:someone@example.com", false},
        {"gantrex://localhost/index.html", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gx::opensInBrowser(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
    EXPECT_TRUE(gx::opensInBrowser(QUrl("https://example.com/" + exactPath)));
    EXPECT_FALSE(gx::opensInBrowser(QUrl("https://example.com/" + longPath)));
}

} // namespace
