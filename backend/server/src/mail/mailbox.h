#pragma once

#include <mutex>
#include <string>

namespace gx::mail {

// Outgoing e-mail goes to a folder, one file per message, and one log line
// that names the kind and the receiver but never the message's secrets.
class Mailbox
{
public:
    explicit Mailbox(std::string folder) : m_folder(std::move(folder)) {}

    // Answers false when the message could not be written.
    bool send(const std::string &to, const std::string &subject, const std::string &body,
              const std::string &kind);

private:
    std::string m_folder;
    std::mutex m_mutex;
    unsigned long m_sequence = 0;
};

} // namespace gx::mail
