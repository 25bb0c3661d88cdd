#include "db/transaction.h"

#include <string_view>

namespace gx::db {

const std::string &TransactionSql::begin(Access access)
{
    static const std::string readOnly = "begin isolation level read committed read only";
    static const std::string readWrite = "begin";
    switch (access) {
    case Access::ReadOnly:
        return readOnly;
    case Access::ReadWrite:
        return readWrite;
    }
    return readWrite;
}

// The session check comes first, before the role changes.
const std::string TransactionSql::settings =
    "select auth.gx_check_session($5::uuid), set_config('search_path', 'public, extensions', true), "
    "set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
    "set_config('request.method', $3, true), set_config('request.path', $4, true)";
const std::string TransactionSql::commit = "commit";
const Params TransactionSql::none;

Params settingsParams(const Settings &settings)
{
    return {settings.role, settings.claims, settings.method, settings.path, settings.sessionId};
}

Transaction::~Transaction()
{
    if (m_open)
        rollback();
}

std::optional<DbError> Transaction::begin(const Settings &settings)
{
    Result begun = m_conn.exec(TransactionSql::begin(settings.access));
    if (!succeeded(begun.get()))
        return errorOf(begun.get(), m_conn);
    m_open = true;
    Result set = m_conn.exec(TransactionSql::settings, settingsParams(settings));
    if (!succeeded(set.get()))
        return errorOf(set.get(), m_conn);
    return std::nullopt;
}

std::variant<Result, DbError> Transaction::run(const Settings &settings, const std::string &sql,
                                               const Params &params, bool thenCommit)
{
    Params values = settingsParams(settings);
    std::vector<Connection::Step> steps{
        {TransactionSql::begin(settings.access), TransactionSql::none},
        {TransactionSql::settings, values},
        {sql, params},
    };
    if (thenCommit)
        steps.push_back({TransactionSql::commit, TransactionSql::none});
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
