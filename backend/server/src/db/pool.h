#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <libpq-fe.h>

namespace gx::db {

// A request being served as a coroutine on one of the server's event loops.
// While a handler runs inside a RequestScope, database calls on this thread
// hand the thread back to the loop while they wait for PostgreSQL, so one
// thread serves many requests; anywhere else (start-up) they block.
struct Suspendable
{
    boost::asio::yield_context yield;
    std::size_t loop; // the loop's index, as given to Pool::addLoop
};

class RequestScope
{
public:
    explicit RequestScope(Suspendable &request);
    ~RequestScope();
    RequestScope(const RequestScope &) = delete;
    RequestScope &operator=(const RequestScope &) = delete;
};

// The request whose handler runs on this thread now, if any.
Suspendable *currentRequest();

struct ResultDeleter
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

using Params = std::vector<std::optional<std::string>>;

// One libpq connection. Values always travel as bound parameters.
class Connection
{
public:
    explicit Connection(PGconn *conn) : m_conn(conn) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Result exec(const std::string &sql);
    Result exec(const std::string &sql, const Params &params);
    bool healthy() const { return !m_broken && PQstatus(m_conn) == CONNECTION_OK; }
    bool idle() const
    {
        return PQtransactionStatus(m_conn) == PQTRANS_IDLE && PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF;
    }
    PGconn *raw() const { return m_conn; }

    // Runs the statements in one round trip (pipeline mode, one sync at the
    // end) and answers one result per statement, in order. A statement after
    // a failed one is not run and answers PGRES_PIPELINE_ABORTED. Each text
    // is prepared once on this connection and reused; the values are bound
    // parameters every time. An empty answer means the connection failed and
    // must not be reused.
    struct Step
    {
        const std::string &sql;
        const Params &params;
    };
    std::vector<Result> pipeline(const std::vector<Step> &steps);

    // Ties the connection to an event loop, whose requests may then wait on
    // it without blocking the loop's thread.
    void attach(boost::asio::io_context &loop);

private:
    // Whether this call may suspend: inside a request, on the loop this
    // connection belongs to. Sets libpq's sending mode to match.
    bool suspending();
    // Sends what libpq has buffered; false when the connection failed.
    bool flush(bool suspend);
    // The next result, or null between results and at the end.
    PGresult *nextResult(bool suspend);
    bool waitFor(boost::asio::posix::stream_descriptor::wait_type what);

    PGconn *m_conn;
    boost::asio::io_context *m_loop = nullptr;
    std::unique_ptr<boost::asio::posix::stream_descriptor> m_socket;
    bool m_broken = false;
    // Nothing has been read since the last statements went out.
    bool m_justSent = false;
    // The name of each statement prepared on this connection, by its text.
    std::unordered_map<std::string, std::string> m_prepared;
    unsigned m_named = 0;
};

// The SQLSTATE and texts of a failed statement.
struct DbError
{
    std::string sqlstate;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
};

bool succeeded(const PGresult *result);
DbError errorOf(const PGresult *result, const Connection &conn);

class Pool;
struct PoolShare;

// A connection borrowed from the pool; it goes back when the lease ends.
class Lease
{
public:
    Lease(Pool *pool, PoolShare *share, std::unique_ptr<Connection> conn)
        : m_pool(pool), m_share(share), m_conn(std::move(conn))
    {
    }
    Lease(Lease &&) = default;
    Lease &operator=(Lease &&) = delete;
    ~Lease();
    Connection *operator->() const { return m_conn.get(); }
    Connection &operator*() const { return *m_conn; }

private:
    Pool *m_pool;
    PoolShare *m_share; // null for connections of the blocking share
    std::unique_ptr<Connection> m_conn;
};

// A read-only statement waiting to be sent with others; see Pool::read.
struct ReadJob;

// The connections of one event loop, touched only by that loop's thread.
struct PoolShare
{
    boost::asio::io_context *loop;
    int size;
    int open = 0;
    std::vector<std::unique_ptr<Connection>> idle;
    // Requests waiting for a connection, oldest first; a returned
    // connection wakes the first by cancelling its timer.
    std::deque<std::shared_ptr<boost::asio::steady_timer>> waiting;
    // Reads not yet sent, oldest first, and the connections that send
    // them: few, so that reads waiting at the same time go together.
    std::deque<ReadJob *> reads;
    std::vector<std::unique_ptr<Connection>> readerIdle;
    int readers = 0;
    static constexpr int maxReaders = 2;
};

// Who a request runs as, set for its transaction.
struct RequestSettings
{
    const std::string &role;
    const std::string &claims;
    const std::string &method;
    const std::string &path;
};

// The pool had no connection to give in time.
struct NoConnection
{
};

class Pool
{
public:
    Pool(std::string url, int size, int statementTimeoutMs);
    ~Pool();

    // Gives an event loop `size` connections of its own; answers the index
    // its requests carry (Suspendable::loop). Before the loops run.
    std::size_t addLoop(boost::asio::io_context &loop, int size);
    // Once the loops have stopped and before they are destroyed: drops the
    // connections and waiters that belong to them.
    void close();

    // Waits up to `wait` for a free connection; nullopt when none came or
    // the database cannot be reached. Inside a request the wait suspends
    // the request, not the thread.
    std::optional<Lease> acquire(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // A connection outside the pool, for start-up checks and the catalogue.
    std::unique_ptr<Connection> connect() const;

    // Runs one read-only statement in a transaction of its own, with the
    // request's role and settings, in one round trip. Inside a request on an
    // event loop, the reads of requests that wait at the same time travel
    // together on one connection, each still its own transaction: a busy
    // loop pays one database round trip for many requests.
    std::variant<Result, DbError, NoConnection> read(const RequestSettings &who, const std::string &sql,
                                                     const Params &params);

private:
    friend class Lease;
    // An idle connection of the loop's set (writers' or readers'), or a new
    // one while the set is below its limit; null when neither.
    std::unique_ptr<Connection> take(PoolShare &share, std::vector<std::unique_ptr<Connection>> &idle,
                                     int &open, int limit);
    void leadReads(PoolShare &share, std::unique_ptr<Connection> conn, ReadJob &own);
    std::optional<Lease> acquireOn(PoolShare &share, Suspendable &request, std::chrono::milliseconds wait);
    void release(PoolShare *share, std::unique_ptr<Connection> conn);

    std::vector<std::unique_ptr<PoolShare>> m_shares;
    bool m_closed = false;

    std::string m_url;
    int m_size;
    int m_statementTimeoutMs;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Connection>> m_idle;
    int m_open = 0;
};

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
    std::optional<DbError> begin(bool readOnly, const std::string &role, const std::string &claims,
                                 const std::string &method, const std::string &path);
    // begin() and one statement in a single round trip; with `thenCommit`
    // the commit goes along too, else the transaction stays open for the
    // caller to commit or roll back. Answers the statement's result or the
    // first error, exactly as begin(), exec() and commit() in turn would.
    std::variant<Result, DbError> run(bool readOnly, const std::string &role, const std::string &claims,
                                      const std::string &method, const std::string &path,
                                      const std::string &sql, const Params &params, bool thenCommit);
    std::optional<DbError> commit();
    void rollback();
    Connection &conn() { return m_conn; }

private:
    Connection &m_conn;
    bool m_open = false;
};

} // namespace gx::db
