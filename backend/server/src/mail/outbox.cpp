#include "mail/outbox.h"

#include "common/log.h"
#include "db/connection.h"
#include "mail/smtp_relay.h"

#include <chrono>
#include <memory>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace gx::mail {
namespace {

// What a request waits for while another thread talks to the relay.
struct Pending
{
    explicit Pending(boost::asio::any_io_executor executor) : done(executor) {}
    boost::asio::steady_timer done;
    SendOutcome outcome;
};

std::string envelopeFromOf(const MailSettings &settings)
{
    return settings.bounceAddress.empty() ? settings.from.email : settings.bounceAddress;
}

SendOutcome sendThroughRelay(const MailSettings &settings, const OutgoingMail &mail,
                             const std::string &rendered)
{
    SmtpRelay relay(settings.relay, envelopeFromOf(settings));
    auto outcome = relay.send(mail, rendered);
    if (outcome.result == SendOutcome::Result::Sent)
        logLine("mail: " + mail.kind + " message for " + mail.to.email + " sent through the relay (" +
                outcome.providerId + ")");
    else
        logLine("mail: a " + mail.kind + " message for " + mail.to.email +
                " was not sent: " + outcome.problem);
    return outcome;
}

} // namespace

Outbox::Outbox(const MailSettings &settings) : m_settings(settings), m_mailbox(settings.mailboxDir) {}

OutgoingMail Outbox::systemMail(std::string kind, std::string to, std::string subject, std::string body) const
{
    OutgoingMail mail;
    mail.kind = std::move(kind);
    mail.from = m_settings.from;
    mail.to.email = std::move(to);
    mail.subject = std::move(subject);
    mail.body = std::move(body);
    mail.extraHeaders.emplace_back("Auto-Submitted", "auto-generated");
    return mail;
}

std::unique_ptr<Transport> Outbox::transport() const
{
    if (!hasRelay())
        return std::make_unique<MailboxFolder>(m_settings.mailboxDir);
    return std::make_unique<SmtpRelay>(m_settings.relay, envelopeFromOf(m_settings));
}

SendOutcome Outbox::send(const OutgoingMail &mail)
{
    auto rendered = renderMessage(mail, std::chrono::system_clock::now());
    if (rendered.empty()) {
        logLine("mail: a " + mail.kind +
                " message was not sent: an address in it is not a plain e-mail address");
        return {SendOutcome::Result::Refused, "", "The address is not a plain e-mail address."};
    }
    if (!hasRelay())
        return m_mailbox.send(mail, rendered);
    db::Suspendable *request = db::currentRequest();
    if (!request)
        return sendThroughRelay(m_settings, mail, rendered);
    // The relay may take seconds to answer: a thread of its own does the
    // talking and wakes the request, whose loop serves the others meanwhile.
    // It holds copies only, so a server that stops meanwhile leaves it nothing
    // dangling.
    auto pending = std::make_shared<Pending>(request->yield.get_executor());
    pending->done.expires_at(std::chrono::steady_clock::time_point::max());
    std::thread([settings = m_settings, pending, mail, rendered] {
        pending->outcome = sendThroughRelay(settings, mail, rendered);
        boost::asio::post(pending->done.get_executor(), [pending] { pending->done.cancel(); });
    }).detach();
    boost::system::error_code ec;
    pending->done.async_wait(request->yield[ec]);
    db::resumeRequest(request);
    return pending->outcome;
}
} // namespace gx::mail
