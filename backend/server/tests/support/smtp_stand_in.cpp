#include "smtp_stand_in.h"

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <istream>

namespace gx::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string decodeBase64(const std::string &text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0;
    unsigned value = 0;
    for (char c : text) {
        auto at = digits.find(c);
        if (at == std::string::npos)
            continue;
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

std::string upper(std::string text)
{
    for (auto &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

SmtpStandIn::SmtpStandIn(Refusal refuse) : m_refuse(std::move(refuse)) {}

std::vector<RelayedMessage> SmtpStandIn::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::string SmtpStandIn::lastLogin() const
{
    std::lock_guard lock(m_mutex);
    return m_login;
}

void SmtpStandIn::session(tcp::socket &socket)
{
    asio::streambuf buffer;
    boost::system::error_code ec;
    auto say = [&](const std::string &line) { asio::write(socket, asio::buffer(line + "\r\n"), ec); };
    auto readLine = [&](std::string &line) {
        asio::read_until(socket, buffer, "\r\n", ec);
        if (ec)
            return false;
        std::istream in(&buffer);
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };
    say("220 relay.example.test ESMTP stand-in");
    RelayedMessage message;
    std::string line;
    while (!ec && !stopping() && readLine(line)) {
        auto verb = upper(line.substr(0, line.find(' ')));
        if (verb == "EHLO") {
            say("250-relay.example.test");
            say("250-AUTH PLAIN LOGIN");
            say("250-8BITMIME");
            say("250 SIZE 10485760");
        } else if (verb == "HELO") {
            say("250 relay.example.test");
        } else if (verb == "AUTH") {
            std::string rest = line.size() > 5 ? line.substr(5) : "";
            std::string login;
            if (upper(rest.substr(0, 5)) == "PLAIN") {
                std::string encoded = rest.size() > 6 ? rest.substr(6) : "";
                if (encoded.empty()) {
                    say("334 ");
                    readLine(encoded);
                }
                login = decodeBase64(encoded);
                auto first = login.find('\0');
                if (first != std::string::npos)
                    login = login.substr(first + 1);
                std::replace(login.begin(), login.end(), '\0', ':');
            } else {
                std::string user;
                std::string password;
                std::string initial = rest.size() > 6 ? rest.substr(6) : "";
                if (initial.empty()) {
                    say("334 VXNlcm5hbWU6");
                    readLine(initial);
                }
                user = decodeBase64(initial);
                say("334 UGFzc3dvcmQ6");
                readLine(password);
                login = user + ":" + decodeBase64(password);
            }
            {
                std::lock_guard lock(m_mutex);
                m_login = login;
            }
            say("235 2.7.0 Authentication successful");
        } else if (verb == "MAIL") {
            message = {};
            auto open = line.find('<');
            auto close = line.find('>');
            message.from =
                open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : "";
            say("250 2.1.0 Ok");
        } else if (verb == "RCPT") {
            auto open = line.find('<');
            auto close = line.find('>');
            message.to.push_back(
                open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : "");
            say("250 2.1.5 Ok");
        } else if (verb == "DATA") {
            say("354 End data with <CR><LF>.<CR><LF>");
            std::string data;
            while (readLine(line)) {
                if (line == ".")
                    break;
                // A point that begins a line was doubled on the way.
                data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
            }
            if (ec)
                return;
            int attempt = 0;
            {
                std::lock_guard lock(m_mutex);
                attempt = ++m_attempts;
            }
            std::string refusal = m_refuse ? m_refuse(attempt) : "";
            if (!refusal.empty()) {
                say(refusal);
                continue;
            }
            message.data = data;
            message.queueId = "SI" + std::to_string(attempt);
            {
                std::lock_guard lock(m_mutex);
                m_messages.push_back(message);
            }
            say("250 2.0.0 Ok: queued as " + message.queueId);
        } else if (verb == "RSET") {
            message = {};
            say("250 2.0.0 Ok");
        } else if (verb == "NOOP") {
            say("250 2.0.0 Ok");
        } else if (verb == "QUIT") {
            say("221 2.0.0 Bye");
            return;
        } else {
            say("502 5.5.2 Error: command not recognized");
        }
    }
}

} // namespace gx::testing
