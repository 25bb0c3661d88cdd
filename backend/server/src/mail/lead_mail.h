#pragma once

#include "mail/message.h"
#include "mail/settings.h"

#include <optional>
#include <string>

#include <boost/json/value.hpp>

namespace gx::mail {

// A queued lead e-mail as the sender takes it from the database (app.mail_due).
struct LeadMailRow
{
    std::string id;
    std::string to;
    std::string toName;
    std::string subject;
    std::string body;
    std::string company;
    std::string senderName;
    std::string replyTo;
    std::string signature;
    std::string mailingAddress;
    std::string unsubscribeToken;
};

std::optional<LeadMailRow> readLeadMailRow(const boost::json::value &value);

// The message the law asks for: the company as the sender, its reply-to, the
// text and signature, the company's mailing address and an unsubscribe link
// in the footer, and the one-click unsubscribe headers.
OutgoingMail leadMail(const LeadMailRow &row, const MailSettings &settings);

// The page address that unsubscribes, and the one a mail program posts to.
std::string unsubscribePageLink(const MailSettings &settings, const std::string &token);
std::string oneClickLink(const MailSettings &settings, const std::string &token);

// The lead e-mail a Message-ID of ours names ("lead.{id}@…"), else empty.
std::string leadEmailIdOf(std::string_view messageId);

} // namespace gx::mail
