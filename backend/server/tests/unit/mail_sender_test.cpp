// The lead e-mail sender against a real database (GX_TEST_DATABASE_URL, a
// copy of the seeded one) and a local relay, with a clock the test moves:
// a relay that refuses and then takes a message, the tries running out,
// the mailbox folder when no relay is set, a stop and start while the relay
// is down, and a bounce read back from the bounce mailbox.
#include "jobs/clock.h"
#include "mail/bounce_reader.h"
#include "mail/outbox.h"
#include "mail/sender.h"

#include "../support/pop3_stand_in.h"
#include "../support/smtp_stand_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace std::chrono_literals;
using namespace gx;
using gx::testing::Pop3StandIn;
using gx::testing::SmtpStandIn;

namespace {

constexpr const char *kEmail = "a9e00000-0000-4000-8000-0000000000c1";

class MailSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *url = std::getenv("GX_TEST_DATABASE_URL");
        if (!url)
            GTEST_FAIL() << "GX_TEST_DATABASE_URL is not set: run these tests with ./gx test mail";
        m_pool = std::make_unique<db::Pool>(url, 2, 60000);
        ASSERT_TRUE(m_pool->connect());
        // Only this test's message is in the queue.
        exec("update public.lead_emails set status = 'failed' where status = 'queued'");
        exec("delete from public.lead_emails where id = '" + std::string(kEmail) + "'");
        exec(
            std::string("insert into public.lead_emails (id, tenant_id, lead_id, to_email, subject, body) ") +
            "select '" + kEmail + "', l.tenant_id, l.id, 'dana.sender@example.test', 'Framing for you', " +
            "'Hello Dana' from public.leads l where l.tenant_id = 'a1000000-0000-4000-8000-000000000000' " +
            "order by l.created_at limit 1");
        m_folder = std::filesystem::temp_directory_path() / ("gx-mail-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }

    void TearDown() override
    {
        exec("delete from public.lead_emails where id = '" + std::string(kEmail) + "'");
        exec("delete from public.contact_suppressions where value_normalized = 'dana.sender@example.test'");
        std::filesystem::remove_all(m_folder);
    }

    std::string exec(const std::string &sql)
    {
        auto conn = m_pool->connect();
        conn->exec("set role service_role");
        auto result = conn->exec(sql);
        EXPECT_TRUE(result && (PQresultStatus(result.get()) == PGRES_COMMAND_OK ||
                               PQresultStatus(result.get()) == PGRES_TUPLES_OK))
            << sql << ": " << (result ? PQresultErrorMessage(result.get()) : "no result");
        return result && PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
    }

    std::string state()
    {
        return exec("select status || '|' || attempts || '|' || coalesce(provider_id, '-') || '|' || "
                    "coalesce(last_error, '-') from public.lead_emails where id = '" +
                    std::string(kEmail) + "'");
    }

    mail::MailSettings settings(unsigned short port)
    {
        mail::MailSettings s;
        s.mailboxDir = m_folder.string();
        s.from = {"Gantrex", "mail@alderridge.example.test"};
        s.publicBackendUrl = "http://127.0.0.1:1";
        s.unsubscribeLinkBase = "http://127.0.0.1:2";
        if (port) {
            s.relay.host = "127.0.0.1";
            s.relay.port = port;
            s.relay.tls = mail::RelayTls::None;
            s.relay.connectSeconds = 2;
        }
        return s;
    }

    std::unique_ptr<db::Pool> m_pool;
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(MailSenderTest, ARelayThatRefusesAndThenTakesTheMessageGetsItOnce)
{
    SmtpStandIn relay(
        [](int attempt) { return attempt == 1 ? std::string("451 4.3.0 Try again later") : ""; });
    auto port = relay.start();
    mail::Outbox outbox(settings(port));
    jobs::ManualClock clock(std::chrono::system_clock::now() + 1s);
    mail::MailSender sender(outbox, *m_pool, clock);

    EXPECT_EQ(sender.runOnce(), jobs::RoundOutcome::Done);
    EXPECT_EQ(state(), "queued|1|-|The relay answered: 451 4.3.0 Try again later");
    clock.advance(30s);
    sender.runOnce();
    EXPECT_EQ(state(), "queued|1|-|The relay answered: 451 4.3.0 Try again later")
        << "not due before its pause";
    clock.advance(31s);
    sender.runOnce();
    EXPECT_EQ(state(), "sent|2|SI2|-");
    sender.runOnce();

    auto messages = relay.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].to, std::vector<std::string>{"dana.sender@example.test"});
    const auto &data = messages[0].data;
    EXPECT_NE(data.find("From: \"Olive Owner, Alder Ridge Builders\" <mail@alderridge.example.test>\r\n"),
              std::string::npos);
    EXPECT_NE(data.find("Reply-To: office@alderridge.example.test\r\n"), std::string::npos);
    EXPECT_NE(data.find("List-Unsubscribe: <http://127.0.0.1:1/functions/v1/unsubscribe?t=" +
                        std::string(kEmail) + "."),
              std::string::npos);
    EXPECT_NE(data.find("Port Coquitlam BC V3C 1T5"), std::string::npos);
    EXPECT_NE(data.find("http://127.0.0.1:2/#unsubscribe=" + std::string(kEmail) + "."), std::string::npos);
}

TEST_F(MailSenderTest, AfterTheLastTryTheMessageIsFailedWithTheReason)
{
    SmtpStandIn relay([](int) { return std::string("421 4.7.0 Too busy"); });
    mail::Outbox outbox(settings(relay.start()));
    jobs::ManualClock clock(std::chrono::system_clock::now() + 1s);
    mail::MailSender sender(outbox, *m_pool, clock);
    for (auto pause : {0min, 1min, 5min, 15min, 60min, 180min}) {
        clock.advance(pause + 1s);
        sender.runOnce();
    }
    EXPECT_EQ(state(), "failed|6|-|The relay answered: 421 4.7.0 Too busy");
    EXPECT_TRUE(relay.messages().empty());
}

TEST_F(MailSenderTest, WithoutARelayTheMessageGoesToTheMailboxAsATest)
{
    mail::Outbox outbox(settings(0));
    jobs::ManualClock clock(std::chrono::system_clock::now() + 1s);
    mail::MailSender sender(outbox, *m_pool, clock);
    sender.runOnce();
    auto now = state();
    EXPECT_EQ(now.rfind("sent|1|dry-run:", 0), 0u) << now;
    auto file = now.substr(std::string("sent|1|dry-run:").size());
    file = file.substr(0, file.find('|'));
    EXPECT_TRUE(std::filesystem::exists(m_folder / file)) << file;
}

TEST_F(MailSenderTest, AStopAndStartWhileTheRelayIsDownLosesNothingAndSendsNothingTwice)
{
    unsigned short port;
    {
        SmtpStandIn gone;
        port = gone.start();
    }
    jobs::ManualClock clock(std::chrono::system_clock::now() + 1s);
    {
        mail::Outbox outbox(settings(port));
        mail::MailSender before(outbox, *m_pool, clock);
        before.runOnce();
    }
    auto waiting = state();
    EXPECT_EQ(waiting.rfind("queued|1|-|The relay could not be reached", 0), 0u) << waiting;

    SmtpStandIn relay;
    ASSERT_EQ(relay.start(port), port);
    clock.advance(61s);
    for (int start = 0; start < 2; ++start) {
        mail::Outbox outbox(settings(port));
        mail::MailSender after(outbox, *m_pool, clock);
        after.runOnce();
        clock.advance(10min);
    }
    EXPECT_EQ(state(), "sent|2|SI1|-");
    EXPECT_EQ(relay.messages().size(), 1u);
}

TEST_F(MailSenderTest, AHardBounceInTheBounceMailboxStopsTheNextEmail)
{
    SmtpStandIn relay;
    mail::Outbox outbox(settings(relay.start()));
    jobs::ManualClock clock(std::chrono::system_clock::now() + 1s);
    mail::MailSender sender(outbox, *m_pool, clock);
    sender.runOnce();
    ASSERT_EQ(state(), "sent|1|SI1|-");
    ASSERT_EQ(relay.messages().size(), 1u);

    // The relay's report quotes the headers of what it could not deliver.
    const auto &sent = relay.messages()[0].data;
    std::string report =
        "From: MAILER-DAEMON@relay.example.test\r\nSubject: Undelivered Mail Returned to Sender\r\n"
        "Content-Type: multipart/report; report-type=delivery-status; boundary=B\r\n\r\n"
        "--B\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; relay.example.test\r\n\r\n"
        "Final-Recipient: rfc822; dana.sender@example.test\r\nAction: failed\r\nStatus: 5.1.1\r\n"
        "--B\r\nContent-Type: text/rfc822-headers\r\n\r\n" +
        sent.substr(0, sent.find("\r\n\r\n") + 2) + "--B--\r\n";
    Pop3StandIn mailbox;
    mailbox.add("From: dana.sender@example.test\r\nSubject: Thanks, call me\r\n\r\nSure.\r\n");
    mailbox.add(report);
    mail::BounceMailboxSettings bounces;
    bounces.url = "pop3://127.0.0.1:" + std::to_string(mailbox.start()) + "/";
    bounces.user = "bounces";
    bounces.password = "mailbox-secret";
    mail::BounceReader reader(bounces, *m_pool, clock);
    EXPECT_EQ(reader.runOnce(), jobs::RoundOutcome::Done);

    EXPECT_EQ(state(), "bounced|1|SI1|-");
    EXPECT_EQ(exec("select reason from public.contact_suppressions where value_normalized = "
                   "'dana.sender@example.test'"),
              "bounced");
    EXPECT_EQ(exec("select app.email_suppressed(tenant_id, 'dana.sender@example.test')::text from "
                   "public.lead_emails where id = '" +
                   std::string(kEmail) + "'"),
              "true");
    EXPECT_EQ(mailbox.lastLogin(), "bounces:mailbox-secret");
    auto left = mailbox.messages();
    ASSERT_EQ(left.size(), 1u) << "the report is deleted once recorded, the reply is left for a person";
    EXPECT_NE(left[0].find("Thanks, call me"), std::string::npos);
}
