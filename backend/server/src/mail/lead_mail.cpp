#include "mail/lead_mail.h"

#include "common/text.h"

#include <boost/json.hpp>

namespace gx::mail {
namespace {

namespace json = boost::json;

std::string field(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// Text for the body as the sender typed it, without a run of blank lines at its end.
std::string trimmedBlock(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::optional<LeadMailRow> readLeadMailRow(const json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto &o = value.as_object();
    LeadMailRow row{field(o, "id"),
                    field(o, "to"),
                    field(o, "to_name"),
                    field(o, "subject"),
                    field(o, "body"),
                    field(o, "company"),
                    field(o, "sender_name"),
                    field(o, "reply_to"),
                    field(o, "signature"),
                    field(o, "mailing_address"),
                    field(o, "unsubscribe_token")};
    if (!text::looksLikeUuid(row.id) || row.to.empty() || row.unsubscribeToken.empty())
        return std::nullopt;
    return row;
}

std::string unsubscribePageLink(const MailSettings &settings, const std::string &token)
{
    return settings.unsubscribeLinkBase + "/#unsubscribe=" + token;
}

std::string oneClickLink(const MailSettings &settings, const std::string &token)
{
    return settings.publicBackendUrl + "/functions/v1/unsubscribe?t=" + token;
}

std::string leadEmailIdOf(std::string_view messageId)
{
    auto start = messageId.find("lead.");
    if (start == std::string_view::npos || start + 5 + 36 > messageId.size())
        return {};
    auto id = messageId.substr(start + 5, 36);
    if (!text::looksLikeUuid(id) || (start + 41 < messageId.size() && messageId[start + 41] != '@'))
        return {};
    return text::lowerAscii(id);
}

OutgoingMail leadMail(const LeadMailRow &row, const MailSettings &settings)
{
    OutgoingMail mail;
    mail.kind = "lead";
    mail.from = {row.senderName.empty() ? row.company : row.senderName, settings.from.email};
    mail.to = {row.toName, row.to};
    mail.replyTo = row.replyTo;
    mail.subject = row.subject;
    mail.messageId = "lead." + row.id + "@" + domainOf(settings.from.email);

    std::string body = trimmedBlock(row.body) + "\n";
    if (!trimmedBlock(row.signature).empty())
        body += "\n-- \n" + trimmedBlock(row.signature) + "\n";
    // Who sends it and where they are, as the law asks; the address often
    // starts with the company's name already.
    std::string address = trimmedBlock(row.mailingAddress);
    std::string company = oneLine(row.company);
    if (text::lowerAscii(address).rfind(text::lowerAscii(company), 0) != 0)
        address = company + "\n" + address;
    body += "\n" + address + "\n\n";
    body += "You are getting this email because of your work with " + oneLine(row.company) +
            ". To stop all emails from " + oneLine(row.company) + ", open this link:\n" +
            unsubscribePageLink(settings, row.unsubscribeToken) + "\n";
    mail.body = body;

    mail.extraHeaders.emplace_back("List-Unsubscribe",
                                   "<" + oneClickLink(settings, row.unsubscribeToken) + ">");
    mail.extraHeaders.emplace_back("List-Unsubscribe-Post", "List-Unsubscribe=One-Click");
    return mail;
}

} // namespace gx::mail
