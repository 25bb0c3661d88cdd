// The lead e-mail sender against a real database (GX_TEST_DATABASE_URL, a
// copy of the seeded one) and a local relay, with a clock the test moves:
// a relay that refuses and then takes a message, the tries running out,
// and the mailbox folder when no relay is set.
#include "jobs/clock.h"
#include "mail/outbox.h"
#include "mail/sender.h"

#include "../support/smtp_stand_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace std::chrono_literals;
using namespace gx;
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
        exec(std::string("insert into public.lead_emails (id, tenant_id, lead_id, to_email, subject, body) ") +
             "select '" + kEmail + "', l.tenant_id, l.id, 'dana.sender@example.test', 'Framing for you', " +
             "'Hello Dana' from public.leads l where l.tenant_id = 'a1000000-0000-4000-8000-000000000000' " +
             "order by l.created_at limit 1");
        m_folder = std::filesystem::temp_directory_path() / ("gx-mail-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }

    void TearDown() override
    {
        exec("delete from public.lead_emails where id = '" + std::string(kEmail) + "'");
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
    SmtpStandIn relay([](int attempt) { return attempt == 1 ? std::string("451 4.3.0 Try again later") : ""; });
    auto port = relay.start();
    mail::Outbox outbox(settings(port));
    jobs::ManualClock clock(std::chrono::system_clock::now() + 1s);
    mail::MailSender sender(outbox, *m_pool, clock);

    EXPECT_EQ(sender.runOnce(), jobs::RoundOutcome::Done);
    EXPECT_EQ(state(), "queued|1|-|The relay answered: 451 4.3.0 Try again later");
    clock.advance(30s);
    sender.runOnce();
    EXPECT_EQ(state(), "queued|1|-|The relay answered: 451 4.3.0 Try again later") << "not due before its pause";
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
    EXPECT_NE(data.find("List-Unsubscribe: <http://127.0.0.1:1/functions/v1/unsubscribe?t=" + std::string(kEmail) +
                        "."),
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
