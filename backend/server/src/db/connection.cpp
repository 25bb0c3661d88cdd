#include "db/connection.h"

#include "common/log.h"

#include <string_view>

#include <poll.h>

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

void resumeRequest(Suspendable *request)
{
    t_request = request;
}

Connection::~Connection()
{
    // libpq owns the socket; the loop only watched it.
    if (m_socket)
        m_socket->release();
    PQfinish(m_conn);
}

bool Connection::stillOpen()
{
    if (!healthy() || !idle())
        return false;
    pollfd watch{PQsocket(m_conn), POLLIN, 0};
    if (watch.fd < 0)
        return false;
    int ready = ::poll(&watch, 1, 0);
    if (ready == 0)
        return true;
    m_broken = true;
    return false;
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
        std::string why = PQerrorMessage(conn.raw());
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        logLimited("database connection failed", "database: a connection failed: " + why);
        error.message = unreachableSentence;
    }
    error.details = field(PG_DIAG_MESSAGE_DETAIL);
    error.hint = field(PG_DIAG_MESSAGE_HINT);
    return error;
}

} // namespace gx::db
