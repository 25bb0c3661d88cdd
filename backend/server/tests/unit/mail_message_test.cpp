// Rendering outgoing mail: what a lead e-mail must carry under the
// anti-spam law, and that no value can add a header or break the body.
#include "mail/lead_mail.h"
#include "mail/message.h"
#include "mail/smtp_relay.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace gx::mail;

namespace {

MailSettings settings()
{
    MailSettings s;
    s.from = {"Gantrex", "mail@alderridge.example.test"};
    s.publicBackendUrl = "https://backend.example.test";
    s.unsubscribeLinkBase = "https://app.example.test";
    return s;
}

LeadMailRow row()
{
    return {"3f2a7c1e-0000-4000-8000-00000000000a",
            "dana@example.test",
            "Dana\r\nBcc: victim@example.test",
            "Framing for 12 Fake Lane\r\nBcc: x@example.test",
            "Hello Dana,\n.\nCould we price it? Café.",
            "Alder Ridge Builders",
            "Olive Owner, Alder Ridge",
            "office@alderridge.example.test",
            "Olive Owner\n604-555-0100",
            "2240 Kingsway Avenue\nPort Coquitlam BC V3C 1T5",
            "3f2a7c1e-0000-4000-8000-00000000000a.abcdefghijklmnopqrstuvwxyz012345"};
}

std::string headersOf(const std::string &message)
{
    return message.substr(0, message.find("\r\n\r\n") + 2);
}

// The body of a quoted-printable message, decoded.
std::string decodedBody(const std::string &message)
{
    std::string body = message.substr(message.find("\r\n\r\n") + 4);
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '=' && i + 2 < body.size() && body[i + 1] == '\r' && body[i + 2] == '\n') {
            i += 2;
        } else if (body[i] == '=' && i + 2 < body.size()) {
            out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += body[i];
        }
    }
    return out;
}

const auto kWhen = std::chrono::system_clock::time_point(std::chrono::seconds(1797700000));

} // namespace

TEST(LeadMail, CarriesTheSenderReplyToFooterAndOneClickHeaders)
{
    auto message = renderMessage(leadMail(row(), settings()), kWhen);
    auto headers = headersOf(message);
    EXPECT_NE(headers.find("From: \"Olive Owner, Alder Ridge\" <mail@alderridge.example.test>\r\n"),
              std::string::npos);
    EXPECT_NE(headers.find("Reply-To: office@alderridge.example.test\r\n"), std::string::npos);
    EXPECT_NE(
        headers.find("Message-ID: <lead.3f2a7c1e-0000-4000-8000-00000000000a@alderridge.example.test>\r\n"),
        std::string::npos);
    EXPECT_NE(headers.find("List-Unsubscribe: <https://backend.example.test/functions/v1/unsubscribe?t="
                           "3f2a7c1e-0000-4000-8000-00000000000a.abcdefghijklmnopqrstuvwxyz012345>\r\n"),
              std::string::npos);
    EXPECT_NE(headers.find("List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n"), std::string::npos);
    EXPECT_NE(headers.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);

    auto body = decodedBody(message);
    EXPECT_NE(body.find("Could we price it? Café."), std::string::npos);
    EXPECT_NE(body.find("-- \r\nOlive Owner\r\n604-555-0100\r\n"), std::string::npos);
    EXPECT_NE(body.find("Alder Ridge Builders\r\n2240 Kingsway Avenue\r\nPort Coquitlam BC V3C 1T5\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("https://app.example.test/#unsubscribe=3f2a7c1e-0000-4000-8000-00000000000a."
                        "abcdefghijklmnopqrstuvwxyz012345\r\n"),
              std::string::npos);
    // A line of a lone point would end the message early at some relays.
    EXPECT_EQ(message.find("\r\n.\r\n"), std::string::npos);
}

TEST(LeadMail, NoValueAddsAHeader)
{
    auto message = renderMessage(leadMail(row(), settings()), kWhen);
    auto headers = headersOf(message);
    EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
    EXPECT_NE(headers.find("To: \"Dana Bcc: victim@example.test\" <dana@example.test>\r\n"),
              std::string::npos);
    EXPECT_NE(headers.find("Subject: Framing for 12 Fake Lane Bcc: x@example.test\r\n"), std::string::npos);
    // Every header line is a header or the fold of one.
    std::size_t at = 0;
    while ((at = headers.find("\r\n", at)) != std::string::npos && at + 2 < headers.size()) {
        char next = headers[at + 2];
        EXPECT_TRUE(next == ' ' || std::isupper(static_cast<unsigned char>(next))) << headers.substr(at);
        at += 2;
    }
}

TEST(LeadMail, AnAddressWithLineBreaksIsNotSent)
{
    auto broken = row();
    broken.to = "dana@example.test\r\nBcc: victim@example.test";
    EXPECT_EQ(renderMessage(leadMail(broken, settings()), kWhen), "");
    broken = row();
    broken.replyTo = "office@example.test>, victim@example.test";
    EXPECT_EQ(renderMessage(leadMail(broken, settings()), kWhen), "");
}

TEST(MessageRendering, SystemMailKeepsItsTextAsItIs)
{
    OutgoingMail mail;
    mail.kind = "invite";
    mail.from = {"Gantrex", "no-reply@gantrex.local"};
    mail.to = {"", "new@example.test"};
    mail.subject = "You are invited to join Alder Ridge on Gantrex";
    mail.body =
        "Open this link to join:\r\nhttp://127.0.0.1:54323/#invite=5eed00000000000000000000000000a1\r\n";
    auto message = renderMessage(mail, kWhen);
    EXPECT_NE(message.find("To: new@example.test\r\n"), std::string::npos);
    EXPECT_NE(message.find("\r\n\r\nOpen this link to join:\r\nhttp://127.0.0.1:54323/#invite="
                           "5eed00000000000000000000000000a1\r\n"),
              std::string::npos);
}

TEST(MessageRendering, HeaderWordsCarryWholeCharacters)
{
    std::string name(30, 'x');
    name += "é—ü";
    auto words = headerWords(name + name);
    EXPECT_EQ(words.rfind("=?UTF-8?B?", 0), 0u);
    for (std::size_t start = 0; start < words.size();) {
        auto end = words.find("\r\n ", start);
        auto word = words.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(word.size(), 75u);
        start = end == std::string::npos ? words.size() : end + 3;
    }
    EXPECT_EQ(headerWords("Plain subject"), "Plain subject");
    EXPECT_EQ(headerWords("=?UTF-8?B?x?="), "=?UTF-8?B?PT9VVEYtOD9CP3g/PQ==?=");
}

TEST(MessageRendering, PlainAddresses)
{
    struct Case
    {
        const char *address;
        bool plain;
    };
    for (auto [address, plain] : {Case{"dana@example.test", true}, Case{"d.a+b@example.test", true},
                                  Case{"dana@", false}, Case{"@example.test", false}, Case{"a@b@c", false},
                                  Case{"dana @example.test", false}, Case{"dana@example.test\n", false},
                                  Case{"<dana@example.test>", false}, Case{"dana@exa,mple.test", false}})
        EXPECT_EQ(plainAddress(address), plain) << address;
}

TEST(MessageRendering, RelayIds)
{
    EXPECT_EQ(relayMessageId("250 2.0.0 Ok: queued as 4F2Z1"), "4F2Z1");
    EXPECT_EQ(relayMessageId("250 2.0.0 OK id=1sXyZ queued as <abc@relay>; done"), "<abc@relay>");
    EXPECT_EQ(relayMessageId("250 Accepted"), "Accepted");
    EXPECT_EQ(leadEmailIdOf("<lead.3F2A7C1E-0000-4000-8000-00000000000A@alder.test>"),
              "3f2a7c1e-0000-4000-8000-00000000000a");
    EXPECT_EQ(leadEmailIdOf("<lead.3f2a7c1e-0000-4000-8000-00000000000ax@alder.test>"), "");
}
