// Reading the reports relays send back: which ones stop the next e-mail to
// an address, and which e-mail of ours they are about.
#include "mail/bounce_reader.h"

#include <gtest/gtest.h>

using gx::mail::BounceReport;
using gx::mail::readBounceReport;

namespace {

constexpr const char *kId = "a9e00000-0000-4000-8000-0000000000c1";

// A report as Postfix writes one: the note, the status, the returned headers.
std::string deliveryReport(const std::string &action, const std::string &status)
{
    return "From: MAILER-DAEMON@relay.example.test\r\n"
           "To: bounces@alderridge.example.test\r\n"
           "Subject: Undelivered Mail Returned to Sender\r\n"
           "References: <lead.a9e00000-0000-4000-8000-0000000000ff@alderridge.example.test>\r\n"
           "Content-Type: multipart/report; report-type=delivery-status;\r\n"
           "\tboundary=\"B1\"\r\n"
           "\r\n"
           "--B1\r\nContent-Type: text/plain\r\n\r\nI'm sorry to have to inform you...\r\n"
           "--B1\r\nContent-Type: message/delivery-status\r\n\r\n"
           "Reporting-MTA: dns; relay.example.test\r\n\r\n"
           "Final-Recipient: rfc822; owen@example.test\r\n"
           "Action: " +
           action +
           "\r\n"
           "Status: " +
           status +
           "\r\n"
           "Diagnostic-Code: smtp; 550 5.1.1 No such user\r\n"
           "--B1\r\nContent-Type: text/rfc822-headers\r\n\r\n"
           "From: \"Olive Owner\" <mail@alderridge.example.test>\r\n"
           "Message-ID:\r\n <lead." +
           std::string(kId) +
           "@alderridge.example.test>\r\n"
           "Subject: Framing crew\r\n"
           "--B1--\r\n";
}

std::string feedbackReport(const std::string &type)
{
    return "From: feedback@isp.example.test\r\n"
           "Content-Type: multipart/report; report-type=\"feedback-report\"; boundary=F\r\n"
           "\r\n"
           "--F\r\nContent-Type: text/plain\r\n\r\nThis is an abuse report.\r\n"
           "--F\r\nContent-Type: message/feedback-report\r\n\r\n"
           "Feedback-Type: " +
           type +
           "\r\nUser-Agent: isp/1.0\r\nVersion: 1\r\n"
           "--F\r\nContent-Type: message/rfc822\r\n\r\n"
           "Message-Id: <LEAD." +
           std::string(kId) +
           "@alderridge.example.test>\r\n"
           "Subject: Framing crew\r\n\r\nHello\r\n"
           "--F--\r\n";
}

} // namespace

TEST(BounceReport, OnlyHardBouncesAndComplaintsCount)
{
    struct Case
    {
        const char *label;
        std::string message;
        BounceReport::Kind kind;
    };
    const Case cases[] = {
        {"a hard bounce", deliveryReport("failed", "5.1.1"), BounceReport::Kind::Bounced},
        {"a soft bounce", deliveryReport("failed", "4.2.2"), BounceReport::Kind::None},
        {"a delay", deliveryReport("delayed", "4.4.1"), BounceReport::Kind::None},
        {"a complaint", feedbackReport("abuse"), BounceReport::Kind::Complained},
        {"not spam after all", feedbackReport("not-spam"), BounceReport::Kind::None},
        {"an out-of-office reply",
         "From: dana@example.test\r\nSubject: Away\r\nIn-Reply-To: <lead." + std::string(kId) +
             "@alderridge.example.test>\r\n\r\nAction: failed\r\nStatus: 5.0.0\r\nMessage-ID: <lead." + kId +
             "@alderridge.example.test>\r\n",
         BounceReport::Kind::None},
        {"no body at all", "Subject: nothing", BounceReport::Kind::None},
    };
    for (const auto &c : cases) {
        auto report = readBounceReport(c.message);
        EXPECT_EQ(report.kind, c.kind) << c.label;
        if (c.kind != BounceReport::Kind::None) {
            EXPECT_EQ(report.emailId, kId)
                << c.label << ": the returned message's id, not the report's References";
        }
    }
}

TEST(BounceReport, AReportAboutMailThatIsNoLeadEmailNamesNone)
{
    auto message = deliveryReport("failed", "5.1.1");
    message.replace(message.rfind("<lead."), 6, "<code.");
    auto report = readBounceReport(message);
    EXPECT_EQ(report.kind, BounceReport::Kind::Bounced);
    EXPECT_EQ(report.emailId, "");
}
