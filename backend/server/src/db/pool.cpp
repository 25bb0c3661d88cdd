#include "db/pool.h"

#include "log.h"

#include <algorithm>
#include <string_view>

namespace gx::db {

namespace {

thread_local Suspendable *t_request = nullptr;

const std::string beginReadOnly = "begin isolation level read committed read only";
const std::string beginWrite = "begin";
const std::string settingsSql =
    "select set_config('search_path', 'public, extensions', true), set_config('role', $1, true), "
    "set_config('request.jwt.claims', $2, true), set_config('request.method', $3, true), "
    "set_config('request.path', $4, true)";
const std::string commitSql = "commit";
const Params noParams;

// Reads sent together in one round trip, at most.
constexpr std::size_t maxBatch = 32;

std::vector<const char *> valuesOf(const Params &params)
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    return values;
}

} // namespace

RequestScope::RequestScope(Suspendable &request)
{
    t_request = &request;
}

RequestScope::~RequestScope()
{
    t_request = nullptr;
}

Suspendable *currentRequest()
{
    return t_request;
}

Connection::~Connection()
{
    // libpq owns the socket; the loop only watched it.
    if (m_socket)
        m_socket->release();
    PQfinish(m_conn);
}

void Connection::attach(boost::asio::io_context &loop)
{
    int fd = PQsocket(m_conn);
    if (fd < 0)
        return;
    m_loop = &loop;
    m_socket = std::make_unique<boost::asio::posix::stream_descriptor>(loop, fd);
}

bool Connection::suspending()
{
    // A stopped loop never resumes anyone, so the call blocks instead (this
    // happens only while the server shuts down).
    bool suspend = t_request && m_socket && !m_loop->stopped();
    if ((PQisnonblocking(m_conn) != 0) != suspend)
        PQsetnonblocking(m_conn, suspend ? 1 : 0);
    return suspend;
}

bool Connection::waitFor(boost::asio::posix::stream_descriptor::wait_type what)
{
    // Other requests run on this thread meanwhile; this one is current again
    // when it resumes.
    Suspendable *self = t_request;
    boost::system::error_code ec;
    m_socket->async_wait(what, self->yield[ec]);
    t_request = self;
    return !ec && !m_loop->stopped();
}

bool Connection::flush(bool suspend)
{
    m_justSent = false;
    if (!suspend)
        return PQflush(m_conn) == 0;
    for (bool waited = false;; waited = true) {
        int left = PQflush(m_conn);
        if (left == 0) {
            // While this waited, the loop may have seen the socket become
            // readable with no one to tell.
            m_justSent = !waited;
            return true;
        }
        // Read what the server sends meanwhile, so neither side stalls on a
        // full buffer.
        if (left < 0 || !PQconsumeInput(m_conn) ||
            !waitFor(boost::asio::posix::stream_descriptor::wait_write))
            return false;
    }
}

PGresult *Connection::nextResult(bool suspend)
{
    if (!suspend)
        return PQgetResult(m_conn);
    // The loop watches the socket edge-triggered: everything that has come
    // is read before waiting, so the next arrival wakes the wait. Right
    // after sending there is nothing to read yet; the loop has not looked at
    // the socket since, so an answer that came meanwhile still wakes it.
    while (PQisBusy(m_conn)) {
        if (!m_justSent && (!PQconsumeInput(m_conn) || !PQisBusy(m_conn)))
            break;
        m_justSent = false;
        if (!waitFor(boost::asio::posix::stream_descriptor::wait_read)) {
            m_broken = true;
            return nullptr;
        }
    }
    return PQgetResult(m_conn);
}

Result Connection::exec(const std::string &sql)
{
    static const Params none;
    return exec(sql, none);
}

Result Connection::exec(const std::string &sql, const Params &params)
{
    auto values = valuesOf(params);
    int count = static_cast<int>(params.size());
    bool suspend = suspending();
    if (!suspend)
        return Result(PQexecParams(m_conn, sql.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0));
    if (!PQsendQueryParams(m_conn, sql.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0) ||
        !flush(true)) {
        m_broken = true;
        return Result(nullptr);
    }
    // As a blocking call answers: the first error, else the last result.
    Result kept;
    while (PGresult *next = nextResult(true)) {
        if (kept && PQresultStatus(kept.get()) == PGRES_FATAL_ERROR)
            PQclear(next);
        else
            kept.reset(next);
    }
    return kept;
}

std::vector<Result> Connection::pipeline(const std::vector<Step> &steps)
{
    std::vector<Result> results;
    bool suspend = suspending();
    // Statements are built from the request, so their texts are many but
    // bounded per connection: past the limit they are all dropped and
    // prepared afresh as they come again.
    constexpr std::size_t preparedLimit = 256;
    if (!m_broken && m_prepared.size() >= preparedLimit) {
        Result dropped = exec("deallocate all");
        if (succeeded(dropped.get()))
            m_prepared.clear();
        else
            m_broken = true;
    }
    if (m_broken || !PQenterPipelineMode(m_conn)) {
        m_broken = true;
        return results;
    }
    // A statement prepared here answers a result of its own before the
    // statement's; it counts as prepared only once that result says so.
    std::vector<std::string> preparing(steps.size());
    std::unordered_map<std::string_view, std::string> preparedHere;
    bool sent = true;
    for (std::size_t i = 0; i < steps.size() && sent; ++i) {
        const Step &step = steps[i];
        auto values = valuesOf(step.params);
        int count = static_cast<int>(values.size());
        std::string name;
        if (auto found = m_prepared.find(step.sql); found != m_prepared.end()) {
            name = found->second;
        } else if (auto here = preparedHere.find(step.sql); here != preparedHere.end()) {
            // Prepared by an earlier step of this round trip; if that failed,
            // nothing after it runs.
            name = here->second;
        } else {
            name = "gx_" + std::to_string(++m_named);
            sent = PQsendPrepare(m_conn, name.c_str(), step.sql.c_str(), 0, nullptr);
            preparing[i] = name;
            preparedHere.emplace(step.sql, name);
        }
        sent = sent && PQsendQueryPrepared(m_conn, name.c_str(), count, values.data(), nullptr, nullptr, 0);
    }
    if (!sent || !PQpipelineSync(m_conn) || !flush(suspend)) {
        m_broken = true;
        return results;
    }
    // Each statement answers one result and then a null; the sync answers
    // last. Anything else means the connection failed.
    auto take = [this, suspend]() -> Result {
        Result result(nextResult(suspend));
        if (result && PQresultStatus(result.get()) != PGRES_PIPELINE_SYNC) {
            while (PGresult *extra = nextResult(suspend))
                PQclear(extra);
        }
        return result;
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Result prepared;
        if (!preparing[i].empty()) {
            prepared = take();
            if (!prepared) {
                m_broken = true;
                return {};
            }
            if (PQresultStatus(prepared.get()) == PGRES_COMMAND_OK)
                m_prepared.emplace(steps[i].sql, preparing[i]);
        }
        Result result = take();
        if (!result) {
            m_broken = true;
            return {};
        }
        // Statements dropped behind our back are all prepared afresh next
        // time; one whose plan can no longer answer the same columns too.
        if (preparing[i].empty() && PQresultStatus(result.get()) == PGRES_FATAL_ERROR) {
            const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            if (state && std::string_view(state) == "26000")
                m_prepared.clear();
            else if (state && std::string_view(state) == "0A000")
                m_prepared.erase(steps[i].sql);
        }
        // A preparation that failed carries the error of its statement.
        if (prepared && !succeeded(prepared.get()) &&
            PQresultStatus(prepared.get()) != PGRES_PIPELINE_ABORTED)
            result = std::move(prepared);
        results.push_back(std::move(result));
    }
    Result sync(nextResult(suspend));
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(m_conn)) {
        m_broken = true;
        return {};
    }
    return results;
}

Lease::~Lease()
{
    if (m_pool && m_conn)
        m_pool->release(m_share, std::move(m_conn));
}

Pool::Pool(std::string url, int size, int statementTimeoutMs)
    : m_url(std::move(url)), m_size(size), m_statementTimeoutMs(statementTimeoutMs)
{
}

Pool::~Pool()
{
    close();
}

std::size_t Pool::addLoop(boost::asio::io_context &loop, int size)
{
    auto share = std::make_unique<PoolShare>();
    share->loop = &loop;
    share->size = std::max(size, 1);
    m_shares.push_back(std::move(share));
    return m_shares.size() - 1;
}

void Pool::close()
{
    m_closed = true;
    for (auto &share : m_shares) {
        share->waiting.clear();
        share->idle.clear();
        share->readerIdle.clear();
    }
}

std::unique_ptr<Connection> Pool::connect() const
{
    std::string options = "-c statement_timeout=" + std::to_string(m_statementTimeoutMs) +
                          " -c idle_in_transaction_session_timeout=30000";
    const char *keys[] = {"dbname", "options", "application_name", "connect_timeout", nullptr};
    const char *values[] = {m_url.c_str(), options.c_str(), "gx-backend", "5", nullptr};
    PGconn *raw = PQconnectdbParams(keys, values, 1);
    auto conn = std::make_unique<Connection>(raw);
    if (!conn->healthy()) {
        // libpq's message names host and user but never the password.
        std::string why = raw ? PQerrorMessage(raw) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        logLine("database: cannot connect: " + why);
        return nullptr;
    }
    return conn;
}

std::optional<Lease> Pool::acquire(std::chrono::milliseconds wait)
{
    if (t_request && t_request->loop < m_shares.size() && !m_closed)
        return acquireOn(*m_shares[t_request->loop], *t_request, wait);
    std::unique_lock lock(m_mutex);
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (!m_idle.empty()) {
            auto conn = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(this, nullptr, std::move(conn));
        }
        if (m_open < m_size) {
            ++m_open;
            lock.unlock();
            auto conn = connect();
            if (!conn) {
                lock.lock();
                --m_open;
                m_freed.notify_one();
                return std::nullopt;
            }
            return Lease(this, nullptr, std::move(conn));
        }
        if (m_freed.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() &&
            m_open >= m_size)
            return std::nullopt;
    }
}

std::optional<Lease> Pool::acquireOn(PoolShare &share, Suspendable &request, std::chrono::milliseconds wait)
{
    auto deadline = std::chrono::steady_clock::now() + wait;
    bool woken = false;
    for (;;) {
        if (share.loop->stopped())
            return std::nullopt;
        if (share.open < share.size || !share.idle.empty()) {
            auto conn = take(share, share.idle, share.open, share.size);
            if (!conn)
                return std::nullopt;
            return Lease(this, &share, std::move(conn));
        }
        auto timer = std::make_shared<boost::asio::steady_timer>(*share.loop, deadline);
        // One woken but beaten to the connection keeps its place in line.
        if (woken)
            share.waiting.push_front(timer);
        else
            share.waiting.push_back(timer);
        boost::system::error_code ec;
        timer->async_wait(request.yield[ec]);
        t_request = &request;
        if (ec != boost::asio::error::operation_aborted) {
            std::erase(share.waiting, timer);
            // A connection returned just as the time ran out is still taken.
            if (share.idle.empty() || share.loop->stopped())
                return std::nullopt;
        }
        woken = true;
    }
}

std::unique_ptr<Connection> Pool::take(PoolShare &share, std::vector<std::unique_ptr<Connection>> &idle,
                                       int &open, int limit)
{
    if (!idle.empty()) {
        auto conn = std::move(idle.back());
        idle.pop_back();
        return conn;
    }
    if (open >= limit)
        return nullptr;
    // Connecting blocks this loop for a moment, once per connection.
    ++open;
    auto conn = connect();
    if (!conn) {
        --open;
        return nullptr;
    }
    conn->attach(*share.loop);
    return conn;
}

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

std::variant<Result, DbError, NoConnection> Pool::read(const RequestSettings &who, const std::string &sql,
                                                       const Params &params)
{
    Suspendable *request = t_request;
    if (!request || request->loop >= m_shares.size() || m_closed) {
        auto lease = acquire();
        if (!lease)
            return NoConnection{};
        Transaction tx(**lease);
        auto ran = tx.run(true, who.role, who.claims, who.method, who.path, sql, params, true);
        if (auto *err = std::get_if<DbError>(&ran))
            return std::move(*err);
        return std::move(std::get<Result>(ran));
    }
    PoolShare &share = *m_shares[request->loop];
    ReadJob job{{who.role, who.claims, who.method, who.path},
                sql,
                params,
                ReadJob::State::Waiting,
                false,
                {},
                {},
                {}};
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
        t_request = request;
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
            steps.push_back({beginReadOnly, noParams});
            steps.push_back({settingsSql, job->settings});
            steps.push_back({job->sql, job->params});
            steps.push_back({commitSql, noParams});
        }
        auto results = lease->pipeline(steps);
        // A failed statement stops the rest of the round trip: the reads
        // after it did not run and go back in line, first.
        std::vector<ReadJob *> again;
        for (std::size_t j = 0; j < batch.size(); ++j) {
            ReadJob &job = *batch[j];
            if (results.size() != steps.size()) {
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
    // The connection failed while this read was back in line: it is
    // answered with that failure and leaves the line, since it is about to
    // be gone.
    if (own.state != ReadJob::State::Done) {
        std::erase(share.reads, &own);
        own.error = errorOf(nullptr, *lease);
        own.state = ReadJob::State::Done;
    }
    if (!m_closed && lease->healthy() && lease->idle())
        share.readerIdle.push_back(std::move(lease));
    else
        --share.readers;
    // The oldest waiting read sends next, with those behind it.
    if (!share.reads.empty() && share.reads.front()->timer)
        share.reads.front()->timer->cancel();
}

void Pool::release(PoolShare *share, std::unique_ptr<Connection> conn)
{
    if (share) {
        if (m_closed)
            return;
        if (conn && conn->healthy() && !conn->idle())
            conn->exec("rollback");
        if (conn && conn->healthy() && conn->idle())
            share->idle.push_back(std::move(conn));
        else
            --share->open;
        if (!share->waiting.empty()) {
            auto first = std::move(share->waiting.front());
            share->waiting.pop_front();
            first->cancel();
        }
        return;
    }
    // A connection left inside a transaction or broken is not reused.
    if (conn && conn->healthy() && !conn->idle())
        conn->exec("rollback");
    std::lock_guard lock(m_mutex);
    if (conn && conn->healthy() && conn->idle()) {
        m_idle.push_back(std::move(conn));
    } else {
        --m_open;
    }
    m_freed.notify_one();
}

bool succeeded(const PGresult *result)
{
    if (!result)
        return false;
    auto status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

DbError errorOf(const PGresult *result, const Connection &conn)
{
    DbError error;
    auto field = [result](int code) -> std::optional<std::string> {
        if (!result)
            return std::nullopt;
        const char *value = PQresultErrorField(result, code);
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
    error.sqlstate = field(PG_DIAG_SQLSTATE).value_or("08006");
    error.message = field(PG_DIAG_MESSAGE_PRIMARY).value_or("");
    if (error.message.empty()) {
        error.message = PQerrorMessage(conn.raw());
        while (!error.message.empty() && error.message.back() == '\n')
            error.message.pop_back();
    }
    error.details = field(PG_DIAG_MESSAGE_DETAIL);
    error.hint = field(PG_DIAG_MESSAGE_HINT);
    return error;
}

Transaction::~Transaction()
{
    if (m_open)
        rollback();
}

std::optional<DbError> Transaction::begin(bool readOnly, const std::string &role, const std::string &claims,
                                          const std::string &method, const std::string &path)
{
    Result begun = m_conn.exec(readOnly ? "begin isolation level read committed read only" : "begin");
    if (!succeeded(begun.get()))
        return errorOf(begun.get(), m_conn);
    m_open = true;
    Result set = m_conn.exec(settingsSql, {role, claims, method, path});
    if (!succeeded(set.get()))
        return errorOf(set.get(), m_conn);
    return std::nullopt;
}

std::variant<Result, DbError> Transaction::run(bool readOnly, const std::string &role,
                                               const std::string &claims, const std::string &method,
                                               const std::string &path, const std::string &sql,
                                               const Params &params, bool thenCommit)
{
    Params values{role, claims, method, path};
    std::vector<Connection::Step> steps{
        {readOnly ? beginReadOnly : beginWrite, noParams},
        {settingsSql, values},
        {sql, params},
    };
    if (thenCommit)
        steps.push_back({commitSql, noParams});
    auto results = m_conn.pipeline(steps);
    // Statements dropped behind our back fail before anything ran; the
    // connection has forgotten them, so one more try prepares them again.
    auto dropped = [](const std::vector<Result> &all) {
        for (const auto &result : all) {
            const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            if (state && std::string_view(state) == "26000")
                return true;
        }
        return false;
    };
    if (dropped(results)) {
        if (PQtransactionStatus(m_conn.raw()) != PQTRANS_IDLE)
            m_conn.exec("rollback");
        results = m_conn.pipeline(steps);
    }
    // Left open after a failure inside it, or when the caller commits.
    m_open = PQtransactionStatus(m_conn.raw()) != PQTRANS_IDLE;
    if (results.empty())
        return errorOf(nullptr, m_conn);
    for (auto &result : results)
        if (!succeeded(result.get()))
            return errorOf(result.get(), m_conn);
    return std::move(results[2]);
}

std::optional<DbError> Transaction::commit()
{
    m_open = false;
    Result done = m_conn.exec("commit");
    if (!succeeded(done.get()))
        return errorOf(done.get(), m_conn);
    return std::nullopt;
}

void Transaction::rollback()
{
    m_open = false;
    if (!m_conn.healthy())
        return;
    Result done = m_conn.exec("rollback");
}

} // namespace gx::db
