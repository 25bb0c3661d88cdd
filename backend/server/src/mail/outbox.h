#pragma once

#include "mail/mailbox.h"
#include "mail/settings.h"
#include "mail/transport.h"

#include <memory>
#include <string>

namespace gx::mail {

// Every message the backend sends leaves through here: rendered once, then
// sent through the SMTP relay, or written to the mailbox folder when no
// relay is set.
class Outbox
{
public:
    explicit Outbox(const MailSettings &settings);

    const MailSettings &settings() const { return m_settings; }
    bool hasRelay() const { return !m_settings.relay.host.empty(); }

    // A short plain message of the backend's own (a sign-in code, an
    // invitation) from the backend's sender.
    OutgoingMail systemMail(std::string kind, std::string to, std::string subject, std::string body) const;

    // Renders and sends one message, waiting for the relay's answer. Inside a
    // request the wait hands the request's event loop back to the others.
    SendOutcome send(const OutgoingMail &mail);

    // A transport of its own, for a thread that sends many messages in turn
    // (the sender): the relay's connection stays open between them.
    std::unique_ptr<Transport> transport() const;

private:
    MailSettings m_settings;
    MailboxFolder m_mailbox;
};

} // namespace gx::mail
