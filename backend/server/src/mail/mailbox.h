#pragma once

#include "mail/transport.h"

#include <mutex>
#include <string>

namespace gx::mail {

// Without a relay, outgoing mail goes to a folder, one file per message, and
// one log line that names the kind and the receiver but never the message's
// secrets. `./gx mail` and the tests read codes and links from there.
class MailboxFolder final : public Transport
{
public:
    explicit MailboxFolder(std::string folder) : m_folder(std::move(folder)) {}

    // Sent with the provider id "dry-run:{file name}", or Retry when the
    // file could not be written.
    SendOutcome send(const OutgoingMail &mail, const std::string &rendered) override;

private:
    std::string m_folder;
    std::mutex m_mutex;
    unsigned long m_sequence = 0;
};

} // namespace gx::mail
