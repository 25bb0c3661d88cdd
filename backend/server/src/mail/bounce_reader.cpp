#include "mail/bounce_reader.h"

#include "common/log.h"
#include "common/text.h"
#include "db/transaction.h"
#include "mail/lead_mail.h"

#include <charconv>
#include <mutex>
#include <vector>

#include <curl/curl.h>

namespace gx::mail {
namespace {

// Messages read in one round, and the largest one read at all: a report is
// a few kilobytes with the returned message's headers.
constexpr int kMessagesPerRound = 200;
constexpr long long kLargestReport = 2 * 1024 * 1024;

// The value of each header line named `name` (lower case, with the colon)
// in `text`, unfolded; `text` is lower case already.
std::vector<std::string> headerValues(std::string_view text, std::string_view name)
{
    std::vector<std::string> values;
    std::size_t at = 0;
    while ((at = text.find(name, at)) != std::string_view::npos) {
        bool lineStart = at == 0 || text[at - 1] == '\n';
        std::size_t start = at + name.size();
        at = start;
        if (!lineStart)
            continue;
        std::string value;
        std::size_t end = start;
        for (;;) {
            std::size_t lineEnd = text.find('\n', end);
            value +=
                text.substr(end, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - end);
            if (lineEnd == std::string_view::npos || lineEnd + 1 >= text.size() ||
                (text[lineEnd + 1] != ' ' && text[lineEnd + 1] != '\t'))
                break;
            end = lineEnd + 1;
        }
        values.push_back(std::string(text::trimmed(value)));
    }
    return values;
}

bool anyStartsWith(const std::vector<std::string> &values, std::string_view prefix)
{
    for (const auto &v : values)
        if (text::startsWith(v, prefix))
            return true;
    return false;
}

struct Collected
{
    std::string text;
    bool tooLarge = false;
};

std::size_t collect(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *out = static_cast<Collected *>(user);
    if (out->text.size() + size * count > static_cast<std::size_t>(kLargestReport)) {
        out->tooLarge = true;
        return 0;
    }
    out->text.append(data, size * count);
    return size * count;
}

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One POP3 session: every call on the same handle reuses the connection,
// and the deletions take effect when it ends (QUIT).
class Pop3Session
{
public:
    explicit Pop3Session(const BounceMailboxSettings &settings) : m_settings(settings)
    {
        initOnce();
        m_curl = curl_easy_init();
        m_base = settings.url;
        if (m_base.empty() || m_base.back() != '/')
            m_base += '/';
    }
    ~Pop3Session()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    // Numbers and sizes of the messages, or the problem.
    std::optional<std::string> list(std::vector<std::pair<int, long long>> &out)
    {
        Collected body;
        if (auto problem = perform(m_base, nullptr, &body))
            return problem;
        std::size_t at = 0;
        while (at < body.text.size()) {
            auto end = body.text.find('\n', at);
            std::string_view line(body.text.data() + at,
                                  (end == std::string::npos ? body.text.size() : end) - at);
            at = end == std::string::npos ? body.text.size() : end + 1;
            int number = 0;
            long long size = 0;
            auto space = line.find(' ');
            if (space == std::string_view::npos)
                continue;
            auto n = std::from_chars(line.data(), line.data() + space, number);
            auto s = std::from_chars(line.data() + space + 1, line.data() + line.size(), size);
            if (n.ec == std::errc() && s.ec == std::errc() && number > 0)
                out.emplace_back(number, size);
        }
        return std::nullopt;
    }

    std::optional<std::string> retrieve(int number, std::string &out)
    {
        Collected body;
        auto problem = perform(m_base + std::to_string(number), nullptr, &body);
        out = std::move(body.text);
        return problem;
    }

    std::optional<std::string> remove(int number)
    {
        return perform(m_base + std::to_string(number), "DELE", nullptr);
    }

private:
    std::optional<std::string> perform(const std::string &url, const char *command, Collected *body)
    {
        if (!m_curl)
            return std::string("the mail client could not start");
        char problem[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL,
                         text::startsWith(url, "pop3s://") ? static_cast<long>(CURLUSESSL_ALL)
                                                           : static_cast<long>(CURLUSESSL_NONE));
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_settings.user.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_settings.password.c_str());
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, command ? 1L : 0L);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, body);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, problem);
        CURLcode code = curl_easy_perform(m_curl);
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, nullptr);
        if (body && body->tooLarge)
            return std::string("the message is too large for a report");
        if (code != CURLE_OK)
            return std::string(problem[0] ? problem : curl_easy_strerror(code));
        return std::nullopt;
    }

    const BounceMailboxSettings &m_settings;
    CURL *m_curl = nullptr;
    std::string m_base;
};

db::Settings jobSettings()
{
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = "JOB";
    settings.path = "bounce reader";
    return settings;
}

} // namespace

BounceReport readBounceReport(std::string_view message)
{
    std::string lower = text::lowerAscii(message);
    // The report's own headers end at the first blank line; what the
    // returned message says comes after it.
    std::size_t split = lower.find("\n\r\n");
    if (std::size_t bare = lower.find("\n\n"); bare < split)
        split = bare;
    if (split == std::string::npos)
        return {};
    std::string_view rest(lower.data() + split + 1, lower.size() - split - 1);

    BounceReport report;
    auto types = headerValues(lower, "content-type:");
    bool feedback = false;
    bool delivery = false;
    for (const auto &type : types) {
        feedback =
            feedback || text::startsWith(type, "message/feedback-report") ||
            (text::startsWith(type, "multipart/report") && type.find("feedback-report") != std::string::npos);
        delivery =
            delivery || text::startsWith(type, "message/delivery-status") ||
            (text::startsWith(type, "multipart/report") && type.find("delivery-status") != std::string::npos);
    }
    if (feedback) {
        // "abuse" (and the older "fraud", "virus"): they do not want it;
        // "not-spam" takes nothing back that we would act on.
        auto kinds = headerValues(rest, "feedback-type:");
        if (anyStartsWith(kinds, "abuse") || anyStartsWith(kinds, "fraud") || anyStartsWith(kinds, "virus"))
            report.kind = BounceReport::Kind::Complained;
    } else if (delivery) {
        // A permanent failure of the recipient; a delay or a 4.x.x is
        // tried again by the relay itself.
        if (anyStartsWith(headerValues(rest, "action:"), "failed") &&
            anyStartsWith(headerValues(rest, "status:"), "5."))
            report.kind = BounceReport::Kind::Bounced;
    }
    if (report.kind == BounceReport::Kind::None)
        return report;
    // The returned message (or its headers) carries our Message-ID; the
    // report's own headers are not looked at, so a reply that quotes ours
    // in its References is not taken for a report.
    for (const auto &id : headerValues(rest, "message-id:")) {
        report.emailId = leadEmailIdOf(id);
        if (!report.emailId.empty())
            break;
    }
    if (report.emailId.empty())
        for (const auto &id : headerValues(rest, "original-message-id:")) {
            report.emailId = leadEmailIdOf(id);
            if (!report.emailId.empty())
                break;
        }
    return report;
}

BounceReader::BounceReader(BounceMailboxSettings settings, db::Pool &pool, jobs::Clock &clock)
    : m_round(std::move(settings)), m_runner(m_round, pool, clock)
{
}

BounceReader::~BounceReader()
{
    stop();
}

void BounceReader::start()
{
    m_round.stopping = false;
    m_runner.start();
}

void BounceReader::stop()
{
    m_round.stopping = true;
    m_runner.stop();
}

jobs::RoundOutcome BounceReader::runOnce()
{
    return m_runner.runOnce();
}

std::optional<std::string> BounceReader::Round::round(db::Connection &conn, jobs::Clock::TimePoint)
{
    if (settings.url.empty())
        return std::nullopt;
    Pop3Session session(settings);
    std::vector<std::pair<int, long long>> messages;
    if (auto problem = session.list(messages))
        return "the bounce mailbox could not be read: " + *problem;
    int read = 0;
    for (const auto &[number, size] : messages) {
        if (stopping || read == kMessagesPerRound)
            break;
        if (size > kLargestReport)
            continue;
        ++read;
        std::string text;
        if (auto problem = session.retrieve(number, text))
            return "message " + std::to_string(number) +
                   " of the bounce mailbox could not be read: " + *problem;
        auto report = readBounceReport(text);
        if (report.kind == BounceReport::Kind::None)
            continue;
        if (!report.emailId.empty()) {
            db::Transaction tx(conn);
            auto ran = tx.run(
                jobSettings(), "select app.mail_report($1::uuid, $2)",
                {report.emailId, report.kind == BounceReport::Kind::Bounced ? "bounced" : "complained"},
                true);
            if (auto *err = std::get_if<db::DbError>(&ran))
                return "mail_report: " + err->sqlstate + " " + err->message;
            ++recorded;
        }
        // Recorded, or a report about mail that is not a lead e-mail (a
        // sign-in code to a mistyped address): either way it is done with.
        if (auto problem = session.remove(number))
            return "a report could not be deleted from the bounce mailbox: " + *problem;
    }
    return std::nullopt;
}

} // namespace gx::mail
