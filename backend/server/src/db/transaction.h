#pragma once

#include "db/connection.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gx::db {

enum class Access
{
    ReadOnly,
    ReadWrite
};

// Who a request runs as and what it may do, set for its transaction.
struct Settings
{
    Access access = Access::ReadOnly;
    std::string role = "anon";
    std::string claims = R"({"role":"anon"})";
    std::string method;
    std::string path;
    // The session of the access token; its transaction fails with PT401
    // when that session has ended.
    std::optional<std::string> sessionId;
};

// The statements every transaction starts and ends with; shared with the
// batched reads, which send them for many requests at once.
struct TransactionSql
{
    static const std::string &begin(Access access);
    // Parameters: role, claims, method, path, session id (see settingsParams).
    static const std::string settings;
    static const std::string commit;
    static const Params none;
};
Params settingsParams(const Settings &settings);

// One request's transaction: role and claims set first, rolled back unless
// committed.
class Transaction
{
public:
    explicit Transaction(Connection &conn) : m_conn(conn) {}
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Starts the transaction and sets role and request settings.
    std::optional<DbError> begin(const Settings &settings);
    // begin() and one statement in a single round trip; with `thenCommit`
    // the commit goes along too, else the transaction stays open for the
    // caller to commit or roll back. Answers the statement's result or the
    // first error, exactly as begin(), exec() and commit() in turn would.
    std::variant<Result, DbError> run(const Settings &settings, const std::string &sql, const Params &params,
                                      bool thenCommit);
    std::optional<DbError> commit();
    void rollback();
    Connection &conn() { return m_conn; }

private:
    Connection &m_conn;
    bool m_open = false;
};

} // namespace gx::db
