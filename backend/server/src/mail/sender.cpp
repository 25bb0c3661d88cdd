#include "mail/sender.h"

#include "common/log.h"
#include "db/transaction.h"
#include "jobs/clock.h"
#include "mail/lead_mail.h"

#include <boost/json.hpp>

namespace gx::mail {
namespace {

namespace json = boost::json;

// Messages taken from the queue at a time: a round goes on while each batch
// comes back full.
constexpr int kBatch = 50;

db::Settings jobSettings()
{
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = "JOB";
    settings.path = "mail sender";
    return settings;
}

std::optional<std::string> textOf(const std::variant<db::Result, db::DbError> &ran, std::string &out)
{
    if (auto *err = std::get_if<db::DbError>(&ran))
        return err->sqlstate + " " + err->message;
    const PGresult *result = std::get<db::Result>(ran).get();
    out = PQntuples(result) == 1 && !PQgetisnull(result, 0, 0) ? PQgetvalue(result, 0, 0) : "";
    return std::nullopt;
}

} // namespace

MailSender::MailSender(Outbox &outbox, db::Pool &pool, jobs::Clock &clock)
    : m_round(outbox), m_runner(m_round, pool, clock)
{
}

MailSender::~MailSender()
{
    stop();
}

void MailSender::start()
{
    m_round.stopping = false;
    m_runner.start();
}

void MailSender::stop()
{
    m_round.stopping = true;
    m_runner.stop();
}

void MailSender::wake()
{
    m_runner.wake();
}

jobs::RoundOutcome MailSender::runOnce()
{
    return m_runner.runOnce();
}

std::chrono::seconds MailSender::Round::pause() const
{
    return std::chrono::seconds(m_outbox.settings().senderSeconds);
}

std::optional<std::string> MailSender::Round::round(db::Connection &conn, jobs::Clock::TimePoint now)
{
    if (!m_transport)
        m_transport = m_outbox.transport();
    const auto settings = jobSettings();
    for (;;) {
        std::string due;
        {
            db::Transaction tx(conn);
            auto ran = tx.run(settings, "select app.mail_due($1::timestamptz, $2)::text",
                              {jobs::isoUtc(now), std::to_string(kBatch)}, true);
            if (auto problem = textOf(ran, due))
                return "mail_due: " + *problem;
        }
        boost::system::error_code ec;
        auto list = json::parse(due, ec);
        if (ec || !list.is_array())
            return "mail_due answered no list";
        for (const auto &item : list.as_array()) {
            // A stop leaves the rest queued for the next start.
            if (stopping)
                return std::nullopt;
            auto row = readLeadMailRow(item);
            if (!row)
                return "mail_due answered a message without its id, address or token";
            auto mail = leadMail(*row, m_outbox.settings());
            auto rendered = renderMessage(mail, std::chrono::system_clock::now());
            SendOutcome outcome = rendered.empty()
                                      ? SendOutcome{SendOutcome::Result::Refused, "",
                                                    "An address of this email is not a plain e-mail address."}
                                      : m_transport->send(mail, rendered);
            bool sentNow = outcome.result == SendOutcome::Result::Sent;
            db::Params params{row->id, jobs::isoUtc(now),
                              sentNow ? std::optional<std::string>(outcome.providerId) : std::nullopt,
                              sentNow ? std::nullopt : std::optional<std::string>(outcome.problem),
                              outcome.result == SendOutcome::Result::Retry ? "true" : "false"};
            std::string recorded;
            db::Transaction tx(conn);
            auto ran =
                tx.run(settings, "select app.mail_result($1::uuid, $2::timestamptz, $3, $4, $5::boolean)",
                       params, true);
            if (auto problem = textOf(ran, recorded))
                return "mail_result: " + *problem;
            if (sentNow)
                ++sent;
            else if (recorded == "failed")
                logLine("mail sender: a lead e-mail to " + row->to + " was not sent: " + outcome.problem);
        }
        if (list.as_array().size() < static_cast<std::size_t>(kBatch))
            return std::nullopt;
    }
}

} // namespace gx::mail
