#pragma once

#include "db/pool.h"
#include "jobs/job_runner.h"
#include "mail/outbox.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace gx::mail {

// Sends the queued lead e-mails: a background job that takes what is due
// (app.mail_due), renders each message, hands it to the relay and records
// the answer (app.mail_result): sent with the relay's id, or a failure that
// is tried again with growing pauses until the tries are used up. A message
// is marked only after the relay answered, so a stop or a crash leaves it
// queued rather than lost; a stop lets the message in hand finish and
// starts no other.
class MailSender
{
public:
    MailSender(Outbox &outbox, db::Pool &pool, jobs::Clock &clock);
    ~MailSender();
    MailSender(const MailSender &) = delete;
    MailSender &operator=(const MailSender &) = delete;

    void start();
    void stop();
    // Looks for queued mail soon.
    void wake();
    // One round now, on the calling thread.
    jobs::RoundOutcome runOnce();
    // Messages the relay took, in all rounds so far.
    int sentCount() const { return m_round.sent.load(); }

private:
    class Round final : public jobs::Job
    {
    public:
        Round(Outbox &outbox) : m_outbox(outbox) {}
        std::string name() const override { return "mail sender"; }
        std::string roundName() const override { return "sending"; }
        std::chrono::seconds pause() const override;
        std::optional<std::string> round(db::Connection &conn, jobs::Clock::TimePoint now) override;

        std::atomic<bool> stopping = false;
        std::atomic<int> sent = 0;

    private:
        Outbox &m_outbox;
        std::unique_ptr<Transport> m_transport;
    };

    Round m_round;
    jobs::JobRunner m_runner;
};

} // namespace gx::mail
