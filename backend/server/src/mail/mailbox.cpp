#include "mail/mailbox.h"

#include "common/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace gx::mail {
namespace {

// A receiver a header can carry as it is: no spaces, no line breaks or
// other control characters, so a stored address cannot add headers.
bool plainAddress(const std::string &to)
{
    if (to.empty() || to.size() > 254 || to.find('@') == std::string::npos)
        return false;
    for (unsigned char c : to)
        if (c <= ' ' || c == 0x7f || c == ',' || c == '<' || c == '>')
            return false;
    return true;
}

// Header text on one line: control characters (a company name with a line
// break, say) become spaces.
std::string oneLine(std::string text)
{
    for (auto &c : text)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f)
            c = ' ';
    return text;
}

} // namespace

bool Mailbox::send(const std::string &to, const std::string &subject, const std::string &body,
                   const std::string &kind)
{
    namespace fs = std::filesystem;
    if (!plainAddress(to)) {
        logLine("mail: a " + kind + " message was not sent: its address is not a plain e-mail address");
        return false;
    }
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s.%06lld-%04lu-%s.eml", stamp, static_cast<long long>(micros),
                      ++m_sequence, kind.c_str());
        name = buf;
    }
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    fs::path file = fs::path(m_folder) / name;
    std::ofstream out(file, std::ios::binary);
    out << "From: Gantrex <no-reply@gantrex.local>\r\n"
        << "To: " << to << "\r\n"
        << "Subject: " << oneLine(subject) << "\r\n"
        << "Date: " << date << "\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n\r\n"
        << body;
    out.close();
    if (!out) {
        logLine("mail: could not write a " + kind + " message for " + to + " to the mailbox folder");
        return false;
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
    logLine("mail: " + kind + " message for " + to + " written to the mailbox as " + name);
    return true;
}

} // namespace gx::mail
