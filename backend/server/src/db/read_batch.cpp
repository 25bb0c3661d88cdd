#include "db/pool.h"

#include <algorithm>
#include <string_view>

namespace gx::db {
namespace {

// Reads sent together in one round trip, at most.
constexpr std::size_t maxBatch = 32;

} // namespace

struct ReadJob
{
    enum class State
    {
        Waiting,
        Sent,
        Done
    };
    Params settings;
    const std::string &sql;
    const Params &params;
    State state = State::Waiting;
    bool retried = false;
    Result result;
    std::optional<DbError> error;
    // What the request sleeps on: a connection coming free, or the job
    // being answered by whoever sent it.
    std::shared_ptr<boost::asio::steady_timer> timer;
};

std::variant<Result, DbError, NoConnection> Pool::read(const Settings &who, const std::string &sql,
                                                       const Params &params)
{
    Suspendable *request = currentRequest();
    if (!request || request->loop >= m_shares.size() || m_closed) {
        auto lease = acquire();
        if (!lease)
            return NoConnection{};
        Transaction tx(**lease);
        Settings readOnly = who;
        readOnly.access = Access::ReadOnly;
        auto ran = tx.run(readOnly, sql, params, true);
        if (auto *err = std::get_if<DbError>(&ran))
            return std::move(*err);
        return std::move(std::get<Result>(ran));
    }
    PoolShare &share = *m_shares[request->loop];
    ReadJob job{settingsParams(who), sql, params, ReadJob::State::Waiting, false, {}, {}, {}};
    share.reads.push_back(&job);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto forget = [&] { std::erase(share.reads, &job); };
    while (job.state != ReadJob::State::Done) {
        if (share.loop->stopped()) {
            forget();
            return NoConnection{};
        }
        bool waiting = job.state == ReadJob::State::Waiting;
        if (waiting && (!share.readerIdle.empty() || share.readers < PoolShare::maxReaders)) {
            auto conn = take(share, share.readerIdle, share.readers, PoolShare::maxReaders);
            if (!conn) {
                forget();
                return NoConnection{};
            }
            leadReads(share, std::move(conn), job);
            continue;
        }
        // A waiting read is woken when a sender comes free; a sent one is
        // answered by its sender, however long that takes (the statement
        // timeout bounds it).
        job.timer = std::make_shared<boost::asio::steady_timer>(
            *share.loop, waiting ? deadline : std::chrono::steady_clock::time_point::max());
        boost::system::error_code ec;
        job.timer->async_wait(request->yield[ec]);
        resumeRequest(request);
        if (ec != boost::asio::error::operation_aborted && job.state == ReadJob::State::Waiting &&
            share.readerIdle.empty() && share.readers >= PoolShare::maxReaders) {
            forget();
            return NoConnection{};
        }
    }
    if (job.error)
        return std::move(*job.error);
    return std::move(job.result);
}

void Pool::leadReads(PoolShare &share, std::unique_ptr<Connection> lease, ReadJob &own)
{
    while (own.state != ReadJob::State::Done && lease->healthy()) {
        // The oldest waiting reads, each its own transaction.
        std::vector<ReadJob *> batch;
        while (!share.reads.empty() && batch.size() < maxBatch) {
            ReadJob *job = share.reads.front();
            share.reads.pop_front();
            job->state = ReadJob::State::Sent;
            batch.push_back(job);
        }
        std::vector<Connection::Step> steps;
        steps.reserve(batch.size() * 4);
        for (ReadJob *job : batch) {
            steps.push_back({TransactionSql::begin(Access::ReadOnly), TransactionSql::none});
            steps.push_back({TransactionSql::settings, job->settings});
            steps.push_back({job->sql, job->params});
            steps.push_back({TransactionSql::commit, TransactionSql::none});
        }
        auto results = lease->pipeline(steps);
        // A failed statement stops the rest of the round trip: the reads
        // after it did not run and go back in line, first.
        std::vector<ReadJob *> again;
        for (std::size_t j = 0; j < batch.size(); ++j) {
            ReadJob &job = *batch[j];
            if (results.size() != steps.size()) {
                // The connection failed under it (the database restarted,
                // say): nothing of a read-only transaction can have stayed,
                // so it goes once more, on another connection.
                if (!job.retried) {
                    job.retried = true;
                    again.push_back(&job);
                    continue;
                }
                job.error = errorOf(nullptr, *lease);
            } else {
                const PGresult *failed = nullptr;
                bool skipped = false;
                for (std::size_t i = 4 * j; i < 4 * j + 4; ++i) {
                    auto status = PQresultStatus(results[i].get());
                    if (status == PGRES_PIPELINE_ABORTED)
                        skipped = true;
                    else if (!succeeded(results[i].get()) && !failed)
                        failed = results[i].get();
                }
                const char *state = failed ? PQresultErrorField(failed, PG_DIAG_SQLSTATE) : nullptr;
                // Statements dropped behind our back are prepared afresh on a second try.
                bool dropped =
                    state && (std::string_view(state) == "26000" || std::string_view(state) == "0A000");
                if ((failed && dropped && !job.retried) || (!failed && skipped)) {
                    job.retried = job.retried || failed;
                    again.push_back(&job);
                    continue;
                }
                if (failed)
                    job.error = errorOf(failed, *lease);
                else
                    job.result = std::move(results[4 * j + 2]);
            }
            job.state = ReadJob::State::Done;
            if (&job != &own && job.timer)
                job.timer->cancel();
        }
        for (auto it = again.rbegin(); it != again.rend(); ++it) {
            (*it)->state = ReadJob::State::Waiting;
            share.reads.push_front(*it);
        }
        // A read that failed inside its transaction left it open.
        if (lease->healthy() && PQtransactionStatus(lease->raw()) != PQTRANS_IDLE)
            lease->exec("rollback");
    }
    // The connection failed while this read was back in line: it stays
    // in line, and its request sends it again on a new connection.
    if (!m_closed && lease->healthy() && lease->idle())
        share.readerIdle.push_back(std::move(lease));
    else
        --share.readers;
    // The oldest waiting read sends next, with those behind it.
    if (!share.reads.empty() && share.reads.front()->timer)
        share.reads.front()->timer->cancel();
}

} // namespace gx::db
