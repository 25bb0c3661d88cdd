#include "db/pool.h"

#include "log.h"

#include <string_view>

namespace gx::db {

namespace {

std::vector<const char *> valuesOf(const Params &params)
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    return values;
}

} // namespace

Result Connection::exec(const std::string &sql)
{
    return Result(PQexecParams(m_conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
}

Result Connection::exec(const std::string &sql, const Params &params)
{
    auto values = valuesOf(params);
    return Result(PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
}

std::vector<Result> Connection::pipeline(const std::vector<Step> &steps)
{
    std::vector<Result> results;
    // Statements are built from the request, so their texts are many but
    // bounded per connection: past the limit they are all dropped and
    // prepared afresh as they come again.
    constexpr std::size_t preparedLimit = 256;
    if (!m_broken && m_prepared.size() >= preparedLimit) {
        Result dropped(PQexec(m_conn, "deallocate all"));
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
    if (!sent || !PQpipelineSync(m_conn)) {
        m_broken = true;
        return results;
    }
    // Each statement answers one result and then a null; the sync answers
    // last. Anything else means the connection failed.
    auto take = [this]() -> Result {
        Result result(PQgetResult(m_conn));
        if (result && PQresultStatus(result.get()) != PGRES_PIPELINE_SYNC) {
            while (PGresult *extra = PQgetResult(m_conn))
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
    Result sync(PQgetResult(m_conn));
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(m_conn)) {
        m_broken = true;
        return {};
    }
    return results;
}

Lease::~Lease()
{
    if (m_pool && m_conn)
        m_pool->release(std::move(m_conn));
}

Pool::Pool(std::string url, int size, int statementTimeoutMs)
    : m_url(std::move(url)), m_size(size), m_statementTimeoutMs(statementTimeoutMs)
{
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
    std::unique_lock lock(m_mutex);
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (!m_idle.empty()) {
            auto conn = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(this, std::move(conn));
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
            return Lease(this, std::move(conn));
        }
        if (m_freed.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() &&
            m_open >= m_size)
            return std::nullopt;
    }
}

void Pool::release(std::unique_ptr<Connection> conn)
{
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
