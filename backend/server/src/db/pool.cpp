#include "db/pool.h"

#include "log.h"

namespace gx::db {

Result Connection::exec(const std::string &sql)
{
    return Result(PQexecParams(m_conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
}

Result Connection::exec(const std::string &sql, const Params &params)
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    return Result(PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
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
    Result done = m_conn.exec("rollback");
}

} // namespace gx::db
