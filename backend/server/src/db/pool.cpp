#include "db/pool.h"

#include "common/log.h"

#include <algorithm>

namespace gx::db {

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
        if (!m_unreachable.exchange(true))
            logLine("database: cannot connect: " + why);
        else
            logLimited("database unreachable", "database: still cannot connect: " + why);
        return nullptr;
    }
    if (m_unreachable.exchange(false))
        logLine("database: reachable again");
    return conn;
}

std::optional<Lease> Pool::acquire(std::chrono::milliseconds wait)
{
    if (Suspendable *request = currentRequest(); request && request->loop < m_shares.size() && !m_closed)
        return acquireOn(*m_shares[request->loop], *request, wait);
    std::unique_lock lock(m_mutex);
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (!m_idle.empty()) {
            auto conn = std::move(m_idle.back());
            m_idle.pop_back();
            if (conn->stillOpen())
                return Lease(this, nullptr, std::move(conn));
            --m_open;
            continue;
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
        resumeRequest(&request);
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
    while (!idle.empty()) {
        auto conn = std::move(idle.back());
        idle.pop_back();
        if (conn->stillOpen())
            return conn;
        --open;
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

bool Pool::reachable()
{
    auto lease = acquire(std::chrono::seconds(2));
    // Every connection busy says nothing against the database.
    if (!lease)
        return !unreachable();
    Result answer = (*lease)->exec("select 1");
    return succeeded(answer.get());
}

} // namespace gx::db
