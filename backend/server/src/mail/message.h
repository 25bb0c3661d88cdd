#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gx::mail {

// A name and an address, as a header shows them: "Dana Smith" <dana@example.test>.
struct Address
{
    std::string name;
    std::string email;
};

// One message the backend sends, before it is written out: a sign-in code,
// an invitation or a lead e-mail. Every text is plain; rendering makes each
// one safe for the header or the body it lands in.
struct OutgoingMail
{
    // A short word for the log and the mailbox file's name ("sign-in-code").
    std::string kind;
    Address from;
    Address to;
    // Empty: replies go to `from`.
    std::string replyTo;
    std::string subject;
    std::string body;
    // Without the angle brackets; empty: none.
    std::string messageId;
    // Added after the standard ones, each name and value as they are; the
    // renderer takes only names it knows to be safe (List-Unsubscribe, …).
    std::vector<std::pair<std::string, std::string>> extraHeaders;
};

// An address that can stand in a header and in SMTP as it is: one "@", no
// spaces, line breaks, other control characters or the characters that end
// an address in a header. Everything the backend sends to passes this.
bool plainAddress(std::string_view address);

// Header text on one line: line breaks and other control characters become
// spaces, runs of spaces one, the ends trimmed.
std::string oneLine(std::string_view text);

// A header's text as it may be written: itself when it is plain ASCII,
// else RFC 2047 encoded words (UTF-8, base64), never longer than a line.
std::string headerWords(std::string_view text);

// "Name" <address>, with the name quoted or encoded as it needs; the address
// alone without a name.
std::string addressHeader(const Address &who);

// The body with CRLF line ends, in quoted-printable.
std::string quotedPrintable(std::string_view text);

// The whole message as the relay receives it (CRLF lines), or an empty text
// when an address in it is not a plain address.
std::string renderMessage(const OutgoingMail &mail, std::chrono::system_clock::time_point when);

// The domain part of an address ("example.test"); "localhost" without one.
std::string domainOf(std::string_view address);

} // namespace gx::mail
