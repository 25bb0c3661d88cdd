#pragma once

#include "db/pool.h"
#include "jobs/job_runner.h"
#include "mail/settings.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace gx::mail {

// What a message in the bounce mailbox reports about a lead e-mail of ours.
struct BounceReport
{
    enum class Kind
    {
        // Not a report, or one that changes nothing: a delay, a soft bounce,
        // an out-of-office answer.
        None,
        // A delivery status report that says the address takes no mail (5.x.x).
        Bounced,
        // A feedback report: the receiver marked the message as spam.
        Complained,
    };
    Kind kind = Kind::None;
    // The lead e-mail the report is about (from the returned message's
    // Message-ID), or empty when it names none of ours.
    std::string emailId;
};

// Reads a delivery status report (RFC 3464) or a feedback report (RFC 5965)
// as relays send them back to the envelope's sender.
BounceReport readBounceReport(std::string_view message);

// Reads the relay's bounce and complaint reports from the bounce mailbox
// over POP3: a hard bounce or a complaint marks its e-mail and puts the
// address on the company's do-not-contact list at once (app.mail_report).
// A report is deleted from the mailbox only after it was recorded; other
// mail stays there for a person to read.
class BounceReader
{
public:
    BounceReader(BounceMailboxSettings settings, db::Pool &pool, jobs::Clock &clock);
    ~BounceReader();
    BounceReader(const BounceReader &) = delete;
    BounceReader &operator=(const BounceReader &) = delete;

    bool configured() const { return !m_round.settings.url.empty(); }
    void start();
    void stop();
    jobs::RoundOutcome runOnce();
    // Reports recorded against one of our e-mails, in all rounds so far.
    int recordedCount() const { return m_round.recorded.load(); }

private:
    class Round final : public jobs::Job
    {
    public:
        explicit Round(BounceMailboxSettings s) : settings(std::move(s)) {}
        std::string name() const override { return "bounce reader"; }
        std::string roundName() const override { return "reading the bounce mailbox"; }
        std::chrono::seconds pause() const override { return std::chrono::seconds(settings.everySeconds); }
        std::optional<std::string> round(db::Connection &conn, jobs::Clock::TimePoint now) override;

        BounceMailboxSettings settings;
        std::atomic<bool> stopping = false;
        std::atomic<int> recorded = 0;
    };

    Round m_round;
    jobs::JobRunner m_runner;
};

} // namespace gx::mail
