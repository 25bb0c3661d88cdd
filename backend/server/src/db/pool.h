#pragma once

#include "db/connection.h"
#include "db/transaction.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace gx::db {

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

// The pool had no connection to give in time, or could not make one.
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
    // the request, not the thread. A connection that the database closed
    // while it sat idle is replaced, never handed out.
    std::optional<Lease> acquire(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // A connection outside the pool, for start-up checks and the catalogue.
    std::unique_ptr<Connection> connect() const;

    // Whether the last attempt to connect failed: a missing connection is
    // then the database's absence, not a busy pool.
    bool unreachable() const { return m_unreachable.load(); }
    // Asks the database now.
    bool reachable();

    // Runs one read-only statement in a transaction of its own, with the
    // request's role and settings, in one round trip. Inside a request on an
    // event loop, the reads of requests that wait at the same time travel
    // together on one connection, each still its own transaction: a busy
    // loop pays one database round trip for many requests. A read whose
    // connection fails is sent once more on a new one.
    std::variant<Result, DbError, NoConnection> read(const Settings &settings, const std::string &sql,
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
    mutable std::atomic<bool> m_unreachable{false};
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Connection>> m_idle;
    int m_open = 0;
};

} // namespace gx::db
