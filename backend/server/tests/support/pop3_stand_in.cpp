#include "pop3_stand_in.h"

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <cctype>
#include <istream>
#include <set>

namespace gx::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string upper(std::string text)
{
    for (auto &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void Pop3StandIn::add(std::string message)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back(std::move(message));
}

std::vector<std::string> Pop3StandIn::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::string Pop3StandIn::lastLogin() const
{
    std::lock_guard lock(m_mutex);
    return m_login;
}

void Pop3StandIn::session(tcp::socket &socket)
{
    asio::streambuf buffer;
    boost::system::error_code ec;
    auto say = [&](const std::string &text) { asio::write(socket, asio::buffer(text + "\r\n"), ec); };
    std::string user;
    std::set<std::size_t> deleted;
    auto held = messages();
    auto numbered = [&](const std::string &arg, std::size_t &index) {
        try {
            index = std::stoul(arg) - 1;
        } catch (...) {
            return false;
        }
        return index < held.size() && !deleted.count(index);
    };
    say("+OK stand-in POP3 ready");
    std::string line;
    while (!ec && !stopping()) {
        asio::read_until(socket, buffer, "\r\n", ec);
        if (ec)
            return;
        std::istream in(&buffer);
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto space = line.find(' ');
        auto verb = upper(line.substr(0, space));
        auto arg = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::size_t index = 0;
        if (verb == "CAPA") {
            say("+OK\r\nUSER\r\n.");
        } else if (verb == "USER") {
            user = arg;
            say("+OK");
        } else if (verb == "PASS") {
            std::lock_guard lock(m_mutex);
            m_login = user + ":" + arg;
            say("+OK logged in");
        } else if (verb == "STAT") {
            std::size_t count = 0, octets = 0;
            for (std::size_t i = 0; i < held.size(); ++i)
                if (!deleted.count(i))
                    ++count, octets += held[i].size();
            say("+OK " + std::to_string(count) + " " + std::to_string(octets));
        } else if (verb == "LIST" && arg.empty()) {
            std::string answer = "+OK";
            for (std::size_t i = 0; i < held.size(); ++i)
                if (!deleted.count(i))
                    answer += "\r\n" + std::to_string(i + 1) + " " + std::to_string(held[i].size());
            say(answer + "\r\n.");
        } else if (verb == "LIST" && numbered(arg, index)) {
            say("+OK " + arg + " " + std::to_string(held[index].size()));
        } else if (verb == "RETR" && numbered(arg, index)) {
            // Lines that begin with a point get a second one on the way.
            std::string answer = "+OK\r\n";
            std::size_t at = 0;
            const auto &text = held[index];
            while (at < text.size()) {
                auto end = text.find("\r\n", at);
                auto part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                answer += (part.rfind(".", 0) == 0 ? "." : "") + part + "\r\n";
                at = end == std::string::npos ? text.size() : end + 2;
            }
            say(answer + ".");
        } else if (verb == "DELE" && numbered(arg, index)) {
            deleted.insert(index);
            say("+OK deleted");
        } else if (verb == "RSET") {
            deleted.clear();
            say("+OK");
        } else if (verb == "NOOP") {
            say("+OK");
        } else if (verb == "QUIT") {
            {
                std::lock_guard lock(m_mutex);
                std::vector<std::string> kept;
                for (std::size_t i = 0; i < m_messages.size(); ++i)
                    if (!deleted.count(i))
                        kept.push_back(m_messages[i]);
                m_messages = std::move(kept);
            }
            say("+OK bye");
            return;
        } else {
            say("-ERR unknown command or message");
        }
    }
}

} // namespace gx::testing
