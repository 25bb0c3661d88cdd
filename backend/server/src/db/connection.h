#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/spawn.hpp>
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
// Makes `request` current again after it was suspended.
void resumeRequest(Suspendable *request);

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
    // Whether an idle connection is still worth using. A database that
    // restarted or went away while the connection sat idle has closed it
    // (after a last notice), and that shows as something to read: an idle
    // connection is sent nothing otherwise.
    bool stillOpen();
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

// What every answer says while the database cannot be reached.
inline constexpr const char *unreachableSentence =
    "The database cannot be reached right now. Try again in a moment.";

// The SQLSTATE and texts of a failed statement.
struct DbError
{
    std::string sqlstate;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
};

bool succeeded(const PGresult *result);
// The error of a failed statement; without a result (the connection
// failed), the connection-failure state 08006 with a plain sentence, the
// library's own text going to the log only.
DbError errorOf(const PGresult *result, const Connection &conn);

} // namespace gx::db
