#pragma once

#include "mail/message.h"

#include <string>

namespace gx::mail {

// What became of one message handed to a transport.
struct SendOutcome
{
    enum class Result
    {
        Sent,
        // Worth trying again later: the relay could not be reached, or
        // answered 4xx.
        Retry,
        // The relay refused this message for good (5xx).
        Refused,
    };
    Result result = Result::Sent;
    // The relay's id for a sent message, or "dry-run:{file}" from the mailbox.
    std::string providerId;
    // The sentence saying why it was not sent: never a password.
    std::string problem;
};

// Where rendered messages go: the SMTP relay, or the mailbox folder.
class Transport
{
public:
    virtual ~Transport() = default;
    // `rendered` is `renderMessage(mail, …)`.
    virtual SendOutcome send(const OutgoingMail &mail, const std::string &rendered) = 0;
};

} // namespace gx::mail
