#pragma once

#include "mail/settings.h"
#include "mail/transport.h"

#include <memory>
#include <string>

namespace gx::mail {

// Sends through the office's SMTP relay with libcurl. One connection is kept
// open between messages while the relay allows it, so the sender does not
// pay a new connection and TLS handshake per message. Not for two threads
// at once: each thread that sends has its own.
class SmtpRelay final : public Transport
{
public:
    SmtpRelay(RelaySettings settings, std::string envelopeFrom);
    ~SmtpRelay() override;
    SmtpRelay(const SmtpRelay &) = delete;
    SmtpRelay &operator=(const SmtpRelay &) = delete;

    SendOutcome send(const OutgoingMail &mail, const std::string &rendered) override;

private:
    struct Handle;
    RelaySettings m_settings;
    std::string m_envelopeFrom;
    std::unique_ptr<Handle> m_handle;
};

// The relay's id for an accepted message, from its last answer ("250 2.0.0
// Ok: queued as 4F2Z1" gives "4F2Z1"); the answer's text when it names none.
std::string relayMessageId(const std::string &answer);

} // namespace gx::mail
