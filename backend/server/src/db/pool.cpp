#include "db/pool.h"

#include "log.h"

#include <algorithm>
#include <string_view>

namespace gx::db {

namespace {

thread_local Suspendable *t_request = nullptr;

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
    if (!suspend)
        return PQflush(m_conn) == 0;
    for (;;) {
        int left = PQflush(m_conn);
        if (left == 0)
            return true;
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
    // is read before waiting, so the next arrival wakes the wait.
    while (PQisBusy(m_conn)) {
        if (!PQconsumeInput(m_conn) || !PQisBusy(m_conn))
            break;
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
    bool sent = true;
    for (std::size_t i = 0; i < steps.size() && sent; ++i) {
        const Step &step = steps[i];
        auto values = valuesOf(step.params);
        int count = static_cast<int>(values.size());
        std::string name;
        if (auto found = m_prepared.find(step.sql); found != m_prepared.end()) {
            name = found->second;
        } else {
            name = "gx_" + std::to_string(++m_named);
            sent = PQsendPrepare(m_conn, name.c_str(), step.sql.c_str(), 0, nullptr);
            preparing[i] = name;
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
        if (!share.idle.empty()) {
            auto conn = std::move(share.idle.back());
            share.idle.pop_back();
            return Lease(this, &share, std::move(conn));
        }
        if (share.open < share.size) {
            // Connecting blocks this loop for a moment, once per connection.
            ++share.open;
            auto conn = connect();
            if (!conn) {
                --share.open;
                return std::nullopt;
            }
            conn->attach(*share.loop);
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
    Result set = m_conn.exec("select set_config('search_path', 'public, extensions', true), "
                             "set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                             "set_config('request.method', $3, true), set_config('request.path', $4, true)",
                             {role, claims, method, path});
    if (!succeeded(set.get()))
        return errorOf(set.get(), m_conn);
    return std::nullopt;
}

std::variant<Result, DbError> Transaction::run(bool readOnly, const std::string &role,
                                               const std::string &claims, const std::string &method,
                                               const std::string &path, const std::string &sql,
                                               const Params &params, bool thenCommit)
{
    static const std::string beginReadOnly = "begin isolation level read committed read only";
    static const std::string beginWrite = "begin";
    static const std::string settings =
        "select set_config('search_path', 'public, extensions', true), set_config('role', $1, true), "
        "set_config('request.jwt.claims', $2, true), set_config('request.method', $3, true), "
        "set_config('request.path', $4, true)";
    static const std::string commitSql = "commit";
    static const Params none;
    Params values{role, claims, method, path};
    std::vector<Connection::Step> steps{
        {readOnly ? beginReadOnly : beginWrite, none},
        {settings, values},
        {sql, params},
    };
    if (thenCommit)
        steps.push_back({commitSql, none});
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
