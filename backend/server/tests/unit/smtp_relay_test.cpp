// The SMTP client against a local relay: what it hands over, and how each
// kind of failure is told apart.
#include "mail/message.h"
#include "mail/smtp_relay.h"

#include "../support/smtp_stand_in.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace gx::mail;
using gx::testing::SmtpStandIn;

namespace {

OutgoingMail note(const std::string &to)
{
    OutgoingMail mail;
    mail.kind = "test";
    mail.from = {"Gantrex", "mail@alderridge.example.test"};
    mail.to = {"", to};
    mail.subject = "Hello";
    mail.body = "Hello\n.leading point\n";
    return mail;
}

RelaySettings relayAt(unsigned short port)
{
    RelaySettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.tls = RelayTls::None;
    settings.user = "office";
    settings.password = "relay-secret";
    settings.connectSeconds = 2;
    settings.timeoutSeconds = 10;
    return settings;
}

SendOutcome sendThrough(SmtpRelay &relay, const OutgoingMail &mail)
{
    return relay.send(mail, renderMessage(mail, std::chrono::system_clock::now()));
}

} // namespace

TEST(SmtpRelay, HandsOverTheMessageWithTheEnvelopeAndLogin)
{
    SmtpStandIn standIn;
    auto port = standIn.start();
    ASSERT_NE(port, 0);
    SmtpRelay relay(relayAt(port), "bounces@alderridge.example.test");
    auto first = sendThrough(relay, note("dana@example.test"));
    auto second = sendThrough(relay, note("sam@example.test"));
    EXPECT_EQ(first.result, SendOutcome::Result::Sent) << first.problem;
    EXPECT_EQ(first.providerId, "SI1");
    EXPECT_EQ(second.providerId, "SI2");
    auto messages = standIn.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].from, "bounces@alderridge.example.test");
    EXPECT_EQ(messages[0].to, std::vector<std::string>{"dana@example.test"});
    EXPECT_NE(messages[0].data.find("\r\n\r\nHello\r\n.leading point\r\n"), std::string::npos);
    EXPECT_EQ(standIn.lastLogin(), "office:relay-secret");
}

TEST(SmtpRelay, TellsATemporaryRefusalFromAFinalOne)
{
    SmtpStandIn standIn([](int attempt) {
        return attempt == 1 ? std::string("451 4.3.0 Try again later") : std::string("554 5.7.1 Rejected");
    });
    auto port = standIn.start();
    SmtpRelay relay(relayAt(port), "mail@alderridge.example.test");
    auto later = sendThrough(relay, note("dana@example.test"));
    EXPECT_EQ(later.result, SendOutcome::Result::Retry);
    EXPECT_EQ(later.problem, "The relay answered: 451 4.3.0 Try again later");
    auto never = sendThrough(relay, note("dana@example.test"));
    EXPECT_EQ(never.result, SendOutcome::Result::Refused);
    EXPECT_EQ(never.problem, "The relay answered: 554 5.7.1 Rejected");
}

TEST(SmtpRelay, ARelayThatIsDownIsTriedAgainAndItsPasswordIsNeverTold)
{
    unsigned short port;
    {
        SmtpStandIn gone;
        port = gone.start();
    }
    SmtpRelay relay(relayAt(port), "mail@alderridge.example.test");
    auto outcome = sendThrough(relay, note("dana@example.test"));
    EXPECT_EQ(outcome.result, SendOutcome::Result::Retry);
    EXPECT_EQ(outcome.problem.rfind("The relay could not be reached: ", 0), 0u) << outcome.problem;
    EXPECT_EQ(outcome.problem.find("relay-secret"), std::string::npos);
}
