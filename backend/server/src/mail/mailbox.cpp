#include "mail/mailbox.h"

#include "common/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace gx::mail {

SendOutcome MailboxFolder::send(const OutgoingMail &mail, const std::string &rendered)
{
    namespace fs = std::filesystem;
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s.%06lld-%04lu-%s.eml", stamp, static_cast<long long>(micros),
                      ++m_sequence, mail.kind.c_str());
        name = buf;
    }
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    fs::path file = fs::path(m_folder) / name;
    std::ofstream out(file, std::ios::binary);
    out << rendered;
    out.close();
    if (!out) {
        logLine("mail: could not write a " + mail.kind + " message for " + mail.to.email +
                " to the mailbox folder");
        return {SendOutcome::Result::Retry, "", "The message could not be written to the mailbox folder."};
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
    logLine("mail: " + mail.kind + " message for " + mail.to.email + " written to the mailbox as " + name);
    return {SendOutcome::Result::Sent, "dry-run:" + name, ""};
}

} // namespace gx::mail
