#include <gtest/gtest.h>

#include <QStringList>

#include "app/AboutText.h"

namespace {

const QString policy = QStringLiteral(
    "default-src 'self'; img-src 'self' data: blob: https://abcd.supabase.co; "
    "connect-src 'self' https://abcd.supabase.co/rest wss://abcd.supabase.co; frame-src 'none'");

TEST(AboutText, HasTheEightLinesInOrder)
{
    const QStringList lines =
        gx::aboutText({"Gantrex", "0.1.196", "ca.gantrex.office", policy}).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "Gantrex");
    EXPECT_EQ(lines[1], "Version 0.1.196");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], QString::fromUtf8("Production app — your real company data"));
    EXPECT_EQ(lines[4], "Database: abcd.supabase.co");
    EXPECT_EQ(lines[5], "App ID: ca.gantrex.office");
    EXPECT_EQ(lines[6], "");
    EXPECT_FALSE(lines[7].isEmpty());
}

TEST(AboutText, BuildKindFollowsTheIdentifier)
{
    struct Case
    {
        const char *id;
        bool test;
    } const cases[] = {
        {"ca.gantrex.office.test", true},
        {".test", true},
        {"test", false},
        {"ca.gantrex.office", false},
        {"ca.gantrex.test.office", false},
        {"ca.gantrex.office.TEST", false},
    };
    for (const Case &c : cases) {
        const QString line = gx::aboutText({"Gantrex", "1.0.0", c.id, policy}).split(QLatin1Char('\n'))[3];
        EXPECT_EQ(line.startsWith("TEST app"), c.test) << c.id;
    }
}

TEST(AboutText, DatabaseHostComesFromTheFirstHttpsSourceOfConnectSrc)
{
    struct Case
    {
        const char *policy;
        const char *host;
    } const cases[] = {
        {"connect-src 'self' https://db.example.ca", "db.example.ca"},
        {"connect-src 'self' http://127.0.0.1:54321 https://b.example.ca/x https://c.example.ca",
         "b.example.ca"},
        {"connect-src 'self'", "none (this build has no database)"},
        {"img-src https://img.example.ca; connect-src 'self'", "none (this build has no database)"},
        {"default-src 'self';connect-src\t'self'  https://tab.example.ca", "tab.example.ca"},
        {"", "none (this build has no database)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gx::databaseHost(QString::fromUtf8(c.policy)), QString::fromUtf8(c.host)) << c.policy;
}

} // namespace
