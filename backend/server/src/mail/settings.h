#pragma once

#include "mail/message.h"

#include <functional>
#include <optional>
#include <string>

namespace gx::mail {

enum class RelayTls
{
    // Plain connection upgraded with STARTTLS, refused when the relay cannot (port 587).
    StartTls,
    // TLS from the first byte (port 465, "smtps").
    Implicit,
    // No encryption: only for a relay on this machine.
    None,
};

// The SMTP relay the office's mail leaves through. No host: no relay, and
// every message is written to the mailbox folder instead.
struct RelaySettings
{
    std::string host;
    int port = 587;
    RelayTls tls = RelayTls::StartTls;
    std::string user;
    // Read from the environment or from a file only its owner can read;
    // never logged and never part of any answer.
    std::string password;
    int connectSeconds = 10;
    int timeoutSeconds = 60;
};

// A mailbox the relay's bounce and complaint reports arrive in, read over
// POP3 (pop3s:// or pop3:// for one on this machine). No address: none is read.
struct BounceMailboxSettings
{
    std::string url;
    std::string user;
    std::string password;
    int everySeconds = 300;
};

struct MailSettings
{
    RelaySettings relay;
    // The folder messages go to without a relay.
    std::string mailboxDir;
    // Who the backend's own messages come from; lead e-mails show the
    // company's sender name before the same address.
    Address from{"Gantrex", "no-reply@gantrex.local"};
    // Where bounces go (the envelope's sender); empty: `from`.
    std::string bounceAddress;
    BounceMailboxSettings bounceMailbox;
    // The backend's address as the recipients' mail programs reach it, for
    // the one-click unsubscribe; empty: the address the server listens on.
    std::string publicBackendUrl;
    // The office page's address the unsubscribe link opens; the link is
    // this, then "/#unsubscribe=" and the token.
    std::string unsubscribeLinkBase;
    // How often the sender looks for queued lead e-mails, in seconds.
    int senderSeconds = 5;
};

// Reads the GX_SMTP_*, GX_MAIL_* and GX_BOUNCE_* settings through `env`;
// answers the sentence to print when one is bad. `unsubscribeLinkBase` is
// the default of GX_UNSUBSCRIBE_LINK_BASE.
std::optional<std::string> loadMailSettings(MailSettings &settings,
                                            const std::function<std::string(const char *)> &env,
                                            const std::string &unsubscribeLinkBase);

// Whether a relay host is this machine, where an unencrypted connection
// never leaves it.
bool loopbackHost(const std::string &host);

} // namespace gx::mail
