#include "mail/settings.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace gx::mail {
namespace {

bool readNumber(const std::string &text, int low, int high, int &out)
{
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool plainWebAddress(const std::string &text)
{
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0)
        return false;
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7f || c == '#')
            return false;
    return true;
}

std::string withoutTrailingSlash(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// A password from `name`, or from the file `name`_FILE, which must belong to
// this user and be readable by nobody else (as ssh asks of its keys).
std::optional<std::string> readPassword(const std::function<std::string(const char *)> &env,
                                        const std::string &name, std::string &out)
{
    auto direct = env(name.c_str());
    auto fileName = env((name + "_FILE").c_str());
    if (!direct.empty() && !fileName.empty())
        return name + " and " + name + "_FILE are both set: give the password one way only.";
    if (fileName.empty()) {
        out = direct;
        return std::nullopt;
    }
    struct stat info
    {
    };
    if (stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return name + "_FILE names no readable file.";
    if (info.st_uid != geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return name + "_FILE must belong to this user and be readable by it alone (chmod 600).";
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof())
        return name + "_FILE could not be read.";
    out = text.str();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return std::nullopt;
}

} // namespace

bool loopbackHost(const std::string &host)
{
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

std::optional<std::string> loadMailSettings(MailSettings &settings,
                                            const std::function<std::string(const char *)> &env,
                                            const std::string &unsubscribeLinkBase)
{
    auto &relay = settings.relay;
    relay.host = env("GX_SMTP_HOST");
    auto tls = env("GX_SMTP_TLS");
    if (tls.empty() || tls == "starttls")
        relay.tls = RelayTls::StartTls;
    else if (tls == "tls")
        relay.tls = RelayTls::Implicit;
    else if (tls == "none")
        relay.tls = RelayTls::None;
    else
        return "GX_SMTP_TLS must be starttls, tls or none.";
    relay.port = relay.tls == RelayTls::Implicit ? 465 : 587;
    if (auto port = env("GX_SMTP_PORT"); !port.empty() && !readNumber(port, 1, 65535, relay.port))
        return "GX_SMTP_PORT must be a port number from 1 to 65535.";
    relay.user = env("GX_SMTP_USER");
    if (auto problem = readPassword(env, "GX_SMTP_PASSWORD", relay.password))
        return problem;
    if (auto t = env("GX_SMTP_TIMEOUT_SECONDS"); !t.empty() && !readNumber(t, 5, 600, relay.timeoutSeconds))
        return "GX_SMTP_TIMEOUT_SECONDS must be a number of seconds from 5 to 600.";
    if (!relay.host.empty()) {
        for (unsigned char c : relay.host)
            if (c <= ' ' || c == '/' || c == '@' || c == 0x7f)
                return "GX_SMTP_HOST must be a host name or address alone.";
        if (relay.tls == RelayTls::None && !relay.user.empty() && !loopbackHost(relay.host))
            return "GX_SMTP_TLS=none would send the relay's password unencrypted: use starttls or tls, or a "
                   "relay "
                   "on this machine.";
    }

    if (auto from = env("GX_MAIL_FROM"); !from.empty()) {
        if (!plainAddress(from))
            return "GX_MAIL_FROM must be an e-mail address alone, like office@example.ca.";
        settings.from.email = from;
    }
    if (auto name = env("GX_MAIL_FROM_NAME"); !name.empty())
        settings.from.name = oneLine(name);
    settings.bounceAddress = env("GX_MAIL_BOUNCE_ADDRESS");
    if (!settings.bounceAddress.empty() && !plainAddress(settings.bounceAddress))
        return "GX_MAIL_BOUNCE_ADDRESS must be an e-mail address alone.";

    auto &bounces = settings.bounceMailbox;
    bounces.url = env("GX_BOUNCE_MAILBOX_URL");
    if (!bounces.url.empty() && bounces.url.rfind("pop3s://", 0) != 0 &&
        !(bounces.url.rfind("pop3://", 0) == 0 &&
          loopbackHost(bounces.url.substr(7, bounces.url.find_first_of(":/", 7) - 7))))
        return "GX_BOUNCE_MAILBOX_URL must be a pop3s:// address (pop3:// only on this machine).";
    bounces.user = env("GX_BOUNCE_MAILBOX_USER");
    if (auto problem = readPassword(env, "GX_BOUNCE_MAILBOX_PASSWORD", bounces.password))
        return problem;
    if (auto t = env("GX_BOUNCE_MAILBOX_SECONDS");
        !t.empty() && !readNumber(t, 1, 86400, bounces.everySeconds))
        return "GX_BOUNCE_MAILBOX_SECONDS must be a number of seconds from 1 to 86400.";

    if (auto base = withoutTrailingSlash(env("GX_PUBLIC_BACKEND_URL")); !base.empty()) {
        if (!plainWebAddress(base))
            return "GX_PUBLIC_BACKEND_URL must be an http:// or https:// address without spaces or \"#\".";
        settings.publicBackendUrl = base;
    }
    settings.unsubscribeLinkBase = unsubscribeLinkBase;
    if (auto base = withoutTrailingSlash(env("GX_UNSUBSCRIBE_LINK_BASE")); !base.empty()) {
        if (!plainWebAddress(base))
            return "GX_UNSUBSCRIBE_LINK_BASE must be an http:// or https:// address without spaces or \"#\".";
        settings.unsubscribeLinkBase = base;
    }
    if (auto t = env("GX_MAIL_SENDER_SECONDS"); !t.empty() && !readNumber(t, 1, 3600, settings.senderSeconds))
        return "GX_MAIL_SENDER_SECONDS must be a number of seconds from 1 to 3600.";
    return std::nullopt;
}

} // namespace gx::mail
