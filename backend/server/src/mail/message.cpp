#include "mail/message.h"

#include <array>
#include <ctime>

namespace gx::mail {
namespace {

bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// Characters a display name can carry without quotes (RFC 5322 atext and spaces).
bool isAtomText(std::string_view text)
{
    for (unsigned char c : text) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
            std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

std::string base64(std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xf0 && lead < 0xf8)
        return 4;
    if (lead >= 0xe0)
        return lead < 0xf0 ? 3 : 1;
    if (lead >= 0xc0)
        return 2;
    return 1;
}

// Names of the extra headers a message may carry.
bool knownExtraHeader(std::string_view name)
{
    static constexpr std::array names{std::string_view("List-Unsubscribe"),
                                      std::string_view("List-Unsubscribe-Post"),
                                      std::string_view("Precedence"), std::string_view("Auto-Submitted")};
    for (auto known : names)
        if (known == name)
            return true;
    return false;
}

} // namespace

bool plainAddress(std::string_view address)
{
    auto at = address.find('@');
    if (address.empty() || address.size() > 254 || at == std::string_view::npos || at == 0 ||
        at + 1 == address.size() || address.find('@', at + 1) != std::string_view::npos)
        return false;
    for (unsigned char c : address)
        if (c <= ' ' || c >= 0x7f || c == ',' || c == '<' || c == '>' || c == '"' || c == '(' || c == ')' ||
            c == ';' || c == ':' || c == '[' || c == ']' || c == '\\')
            return false;
    return true;
}

std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool space = c < ' ' || c == 0x7f;
        if (space || c == ' ') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += static_cast<char>(c);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string headerWords(std::string_view raw)
{
    std::string text = oneLine(raw);
    if (isAscii(text) && text.find("=?") == std::string::npos)
        return text;
    // Each encoded word holds whole characters and stays within 75 bytes:
    // "=?UTF-8?B?" + base64 of at most 45 bytes + "?=".
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size()) {
            std::size_t next = end + sequenceLength(static_cast<unsigned char>(text[end]));
            if (next - i > 45)
                break;
            end = std::min(next, text.size());
        }
        if (end == i)
            end = std::min(i + 1, text.size());
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(std::string_view(text).substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string addressHeader(const Address &who)
{
    std::string name = oneLine(who.name);
    if (name.empty())
        return who.email;
    if (isAscii(name) && name.find("=?") == std::string::npos) {
        if (isAtomText(name))
            return name + " <" + who.email + ">";
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return quoted + "\" <" + who.email + ">";
    }
    return headerWords(name) + " <" + who.email + ">";
}

std::string quotedPrintable(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    std::string line;
    auto endLine = [&](bool hard) {
        // Spaces at the end of a line would be lost on the way.
        if (hard && !line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            char last = line.back();
            line.pop_back();
            line += '=';
            line += hex[static_cast<unsigned char>(last) >> 4];
            line += hex[static_cast<unsigned char>(last) & 15];
        }
        out += line;
        out += hard ? "\r\n" : "=\r\n";
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r') {
            endLine(true);
            continue;
        }
        std::string piece;
        // A point at the start of a line is encoded too: some relays read a
        // lone "." as the end of the message.
        bool plain =
            (c >= 33 && c <= 126 && c != '=' && !(c == '.' && line.empty())) || c == ' ' || c == '\t';
        if (plain) {
            piece = static_cast<char>(c);
        } else {
            piece = '=';
            piece += hex[c >> 4];
            piece += hex[c & 15];
        }
        if (line.size() + piece.size() > 75)
            endLine(false);
        line += piece;
    }
    if (!line.empty())
        endLine(true);
    return out;
}

std::string domainOf(std::string_view address)
{
    auto at = address.rfind('@');
    if (at == std::string_view::npos || at + 1 >= address.size())
        return "localhost";
    return std::string(address.substr(at + 1));
}

std::string renderMessage(const OutgoingMail &mail, std::chrono::system_clock::time_point when)
{
    if (!plainAddress(mail.from.email) || !plainAddress(mail.to.email) ||
        (!mail.replyTo.empty() && !plainAddress(mail.replyTo)))
        return {};
    auto seconds = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);

    std::string out;
    out += "From: " + addressHeader(mail.from) + "\r\n";
    out += "To: " + addressHeader(mail.to) + "\r\n";
    if (!mail.replyTo.empty())
        out += "Reply-To: " + mail.replyTo + "\r\n";
    out += "Subject: " + headerWords(mail.subject) + "\r\n";
    out += std::string("Date: ") + date + "\r\n";
    if (!mail.messageId.empty() && plainAddress(mail.messageId))
        out += "Message-ID: <" + mail.messageId + ">\r\n";
    for (const auto &[name, value] : mail.extraHeaders)
        if (knownExtraHeader(name))
            out += name + ": " + oneLine(value) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    // Short ASCII lines travel as they are, so a code or a link reads the
    // same in the mailbox file; anything else in quoted-printable.
    bool asIs = isAscii(mail.body);
    std::size_t lineLength = 0;
    for (char c : mail.body) {
        lineLength = c == '\n' ? 0 : lineLength + 1;
        if (lineLength > 900 || (c != '\n' && c != '\r' && c != '\t' && static_cast<unsigned char>(c) < ' '))
            asIs = false;
    }
    if (asIs) {
        out += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        for (std::size_t i = 0; i < mail.body.size(); ++i) {
            char c = mail.body[i];
            if (c == '\r')
                continue;
            if (c == '\n')
                out += "\r\n";
            else
                out += c;
        }
        if (mail.body.empty() || mail.body.back() != '\n')
            out += "\r\n";
    } else {
        out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        out += quotedPrintable(mail.body);
    }
    return out;
}

} // namespace gx::mail
