#include "http/server.h"

#include "common/log.h"
#include "common/text.h"
#include "db/pool.h"
#include "http/api_error.h"
#include "http/memory_budget.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

namespace gx::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {
class Session;

// What a connection is doing, as the choice of one to drop under pressure
// sees it.
enum class Phase
{
    FirstHeader, // opened, its first request header not yet whole
    Idle,        // kept open between requests
    Reading,     // a request header or body is coming in
    Busy,        // the request is being answered: never dropped
    Writing,     // the answer is going out
};

std::int64_t nowTicks()
{
    return SteadyClock::now().time_since_epoch().count();
}

} // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl>
{
    Impl(std::vector<asio::io_context *> loops, RequestHandler &handler, Limits limits)
        : loops(std::move(loops)), handler(handler), limits(limits), bodyMemory(limits.bodyMemoryBytes),
          answerMemory(limits.answerMemoryBytes)
    {
        acceptor.emplace(*this->loops.front());
    }
    void accept();
    // Counts a new connection from `peer` in, making room by dropping
    // others where the limits say so; false when no room could be made.
    bool admit(const asio::ip::address &peer, std::vector<std::shared_ptr<Session>> &dropped,
               std::vector<std::shared_ptr<Session>> &held);
    // The connection to drop to make room, of `peer` only when given; null
    // when none may go. With the lock held; every connection looked at is
    // kept in `held`, to be let go of after the lock (the last reference to
    // one may go with it, and its end takes the lock).
    std::shared_ptr<Session> victim(const asio::ip::address *peer, bool onlyFirstHeader,
                                    std::vector<std::shared_ptr<Session>> &held);
    // Gives a connection's counts back, once. With the lock held.
    void releaseLocked(Session &session);
    void release(Session &session);

    std::vector<asio::io_context *> loops;
    std::size_t nextLoop = 0;
    RequestHandler &handler;
    Limits limits;
    MemoryBudget bodyMemory;
    MemoryBudget answerMemory;
    // Gone with the Server, while its loop is still there: connections that
    // outlive the Server keep this Impl until their loops are destroyed, and
    // an acceptor must not outlive the loop it was made on.
    std::optional<tcp::acceptor> acceptor;
    std::atomic<int> connections{0};

    // Shared by the loops' threads.
    std::mutex mutex;
    std::map<asio::ip::address, int> perAddress;
    // Every connection, oldest first.
    std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
    int firstHeaders = 0;
    std::uint64_t arrivals = 0;
};

namespace {

// One connection, served by one coroutine on the loop that accepted it: read
// a header, let the handler admit it and choose the body limit, read the
// body, answer, and go round again while the client keeps the connection.
// While the handler waits on the database, the loop serves other
// connections.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, std::shared_ptr<Server::Impl> server, std::size_t loop,
            asio::ip::address peer, std::uint64_t arrival)
        : m_stream(std::move(socket)), m_server(std::move(server)), m_loop(loop), m_peer(std::move(peer)),
          m_arrival(arrival)
    {
    }
    ~Session() { m_server->release(*this); }

    void start()
    {
        // A guard page below the stack turns an overflow into a crash
        // rather than quiet damage.
        asio::spawn(
            m_stream.get_executor(), std::allocator_arg,
            boost::context::protected_fixedsize_stack(kStackBytes),
            [self = shared_from_this()](asio::yield_context yield) {
                try {
                    self->serve(yield);
                } catch (const std::exception &e) {
                    logLimited("connection", std::string("error: connection: ") + e.what());
                    self->close();
                }
            },
            asio::detached);
    }

    // From any thread: closes the connection, or once its answer is out
    // when it is being answered.
    void drop()
    {
        asio::post(m_stream.get_executor(), [self = shared_from_this()] {
            self->m_dropped = true;
            if (self->phase() != Phase::Busy)
                self->close();
        });
    }

    Phase phase() const { return m_phase.load(); }
    // How long the connection has been in its phase, and the bytes it has
    // moved in it.
    SteadyClock::duration inPhase() const { return SteadyClock::duration(nowTicks() - m_phaseSince.load()); }
    std::uint64_t moved() const { return m_moved.load(); }
    const asio::ip::address &peer() const { return m_peer; }
    std::uint64_t arrival() const { return m_arrival; }

    // Set once the counts of the connection are given back (on its end, or
    // when it was chosen to make room).
    std::atomic<bool> released{false};
    bool countedAsFirstHeader = true;

private:
    void enter(Phase phase)
    {
        m_moved = 0;
        m_phaseSince = nowTicks();
        m_phase = phase;
    }

    void leaveFirstHeader()
    {
        std::lock_guard lock(m_server->mutex);
        if (countedAsFirstHeader && !released) {
            countedAsFirstHeader = false;
            --m_server->firstHeaders;
        }
    }

    static Request requestOf(const bhttp::request<bhttp::string_body> &req)
    {
        Request request;
        request.method = std::string(req.method_string());
        std::string_view target = req.target();
        auto q = target.find('?');
        request.path = std::string(target.substr(0, q));
        if (q != std::string_view::npos)
            request.query = std::string(target.substr(q + 1));
        for (const auto &field : req)
            request.headers.emplace_back(text::lowerAscii(field.name_string()), std::string(field.value()));
        return request;
    }

    // Refusals of the framing itself, which no route could change. They come
    // before the route is known, in the shape most clients read.
    static std::optional<Response> framingRefusal(const Request &request)
    {
        Response response;
        auto coding = request.header("transfer-encoding");
        if (request.hasHeader("transfer-encoding") && text::lowerAscii(text::trimmed(coding)) != "chunked") {
            // The client's doing, not a fault of the server.
            ApiError refusal(501, "501", "Transfer-Encoding other than chunked is not supported");
            refusal.refusal = "501";
            writeError(response, Service::Rest, refusal, request);
            return response;
        }
        auto expect = request.header("expect");
        if (request.hasHeader("expect") && text::lowerAscii(text::trimmed(expect)) != "100-continue") {
            writeError(response, Service::Rest,
                       ApiError(417, "417", "Only Expect: 100-continue is supported"), request);
            return response;
        }
        return std::nullopt;
    }

    static Response tooLarge(const Request &request)
    {
        Response response;
        writeError(response, Service::Rest, ApiError(413, "413", "Request body too large"), request);
        return response;
    }

    static ApiError busy()
    {
        ApiError error(503, "503", "The server is busy. Try again in a moment.");
        error.refusal = "503";
        error.retryAfterSeconds = 1;
        return error;
    }

    // Waits for the first byte of the next request: up to the header time
    // on a new connection, the idle time on a kept one.
    bool awaitRequest(bool first, asio::yield_context yield, beast::error_code &ec)
    {
        enter(first ? Phase::FirstHeader : Phase::Idle);
        m_stream.expires_after(
            std::chrono::seconds(first ? m_server->limits.headerSeconds : m_server->limits.idleSeconds));
        if (m_buffer.size() > 0)
            return true;
        auto got = m_stream.async_read_some(m_buffer.prepare(kFirstRead), yield[ec]);
        m_buffer.commit(got);
        return !ec;
    }

    // Whether a transfer of `bytes` in `elapsed` is too slow to go on.
    bool tooSlow(SteadyClock::duration elapsed, std::uint64_t bytes) const
    {
        const auto &limits = m_server->limits;
        if (elapsed < std::chrono::seconds(limits.graceSeconds))
            return false;
        auto seconds = std::chrono::duration<double>(elapsed).count();
        return static_cast<double>(bytes) < seconds * static_cast<double>(limits.minBytesPerSecond);
    }

    // Reads the rest of a request body into `parser`, as long as it keeps
    // coming at the least rate.
    template <class Parser> bool readBody(Parser &parser, asio::yield_context yield, beast::error_code &ec)
    {
        enter(Phase::Reading);
        auto started = SteadyClock::now();
        std::uint64_t got = 0;
        while (!parser.is_done()) {
            m_stream.expires_after(std::chrono::seconds(m_server->limits.stallSeconds));
            got += bhttp::async_read_some(m_stream, m_buffer, parser, yield[ec]);
            if (ec)
                return false;
            m_moved = got;
            if (!parser.is_done() && tooSlow(SteadyClock::now() - started, got)) {
                ec = beast::error::timeout;
                return false;
            }
        }
        return true;
    }

    // Sends a serialized answer, as long as the client takes it at the
    // least rate.
    template <class Serializer> bool send(Serializer &serializer, asio::yield_context yield)
    {
        enter(Phase::Writing);
        auto started = SteadyClock::now();
        std::uint64_t sent = 0;
        beast::error_code ec;
        while (!serializer.is_done()) {
            m_stream.expires_after(std::chrono::seconds(m_server->limits.stallSeconds));
            sent += bhttp::async_write_some(m_stream, serializer, yield[ec]);
            if (ec)
                return false;
            m_moved = sent;
            if (!serializer.is_done() && tooSlow(SteadyClock::now() - started, sent))
                return false;
        }
        return true;
    }

    // A name for a body going to disk, in `folder`.
    static std::filesystem::path incomingFile(const std::string &folder)
    {
        static thread_local std::mt19937_64 random{std::random_device{}()};
        char name[48];
        std::snprintf(name, sizeof name, "incoming-%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        return std::filesystem::path(folder) / name;
    }

    // Removes a body's file that the handler left.
    struct BodyFile
    {
        std::string path;
        ~BodyFile()
        {
            if (!path.empty()) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        }
    };

    void serve(asio::yield_context yield)
    {
        db::Suspendable suspendable{yield, m_loop};
        for (bool first = true;; first = false) {
            beast::error_code ec;
            if (!awaitRequest(first, yield, ec))
                return failRead(ec, yield);
            if (!first) {
                enter(Phase::Reading);
                m_stream.expires_after(std::chrono::seconds(m_server->limits.headerSeconds));
            }
            bhttp::request_parser<bhttp::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(m_server->limits.headerBytes));
            // The limit depends on the route, known once the header is in;
            // the declared length is checked against it then.
            parser.body_limit(boost::none);
            bhttp::async_read_header(m_stream, m_buffer, parser, yield[ec]);
            if (ec)
                return failRead(ec, yield);
            if (first)
                leaveFirstHeader();
            enter(Phase::Busy);

            Request request = requestOf(parser.get());
            request.peer = m_peer.to_string();
            bool hasBody = !parser.is_done();
            unsigned version = parser.get().version();
            bool keepAlive = parser.get().keep_alive();
            std::unique_ptr<Admission> admission;
            // After a refusal of the framing the rest of what was sent cannot
            // be told from a next request: the connection ends with it.
            bool framingRefused = false;
            if (auto refusal = framingRefusal(request)) {
                admission = std::make_unique<Admission>();
                admission->refusal = std::move(refusal);
                framingRefused = true;
            } else {
                db::RequestScope scope(suspendable);
                admission = m_server->handler.admit(request);
            }
            if (!admission->refusal && parser.content_length() &&
                *parser.content_length() > admission->bodyLimit) {
                admission->refusal = tooLarge(request);
            }
            std::optional<MemoryBudget::Share> bodyShare;
            if (!admission->refusal && hasBody && admission->bodyFolder.empty()) {
                std::size_t wanted = parser.content_length()
                                         ? static_cast<std::size_t>(*parser.content_length())
                                         : admission->bodyLimit;
                bodyShare = m_server->bodyMemory.take(wanted);
                if (!bodyShare) {
                    Response refusal;
                    writeError(refusal, Service::Rest, busy(), request);
                    admission->refusal = std::move(refusal);
                }
            }
            if (admission->refusal) {
                // The body, if any, is never read: answer and close.
                Response refusal;
                {
                    db::RequestScope scope(suspendable);
                    refusal = m_server->handler.handle(request, *admission);
                }
                bool keep = !hasBody && !framingRefused && keepAlive && !m_dropped;
                if (!write(refusal, request.method, version, keep, yield))
                    return hasBody || framingRefused ? lingerAndClose(yield) : close();
                continue;
            }
            if (hasBody && request.hasHeader("expect")) {
                static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                m_stream.expires_after(std::chrono::seconds(m_server->limits.stallSeconds));
                asio::async_write(m_stream, asio::buffer(goOn), yield[ec]);
                if (ec)
                    return close();
            }
            BodyFile bodyFile;
            if (admission->bodyFolder.empty()) {
                parser.body_limit(admission->bodyLimit);
                if (!readBody(parser, yield, ec))
                    return failRead(ec, yield);
                request.body = std::move(parser.get().body());
            } else if (hasBody) {
                bhttp::request_parser<bhttp::file_body> toDisk(std::move(parser));
                toDisk.body_limit(admission->bodyLimit);
                bodyFile.path = incomingFile(admission->bodyFolder).string();
                toDisk.get().body().open(bodyFile.path.c_str(), beast::file_mode::write_new, ec);
                if (ec) {
                    bodyFile.path.clear();
                    logLimited("body file", "error: cannot write a request body to disk: " + ec.message());
                    return answerAndClose(500, "The request body could not be stored", yield);
                }
                if (!readBody(toDisk, yield, ec))
                    return failRead(ec, yield);
                auto &file = toDisk.get().body().file();
                bool written = ::fsync(file.native_handle()) == 0;
                file.close(ec);
                if (!written || ec) {
                    logLimited("body file", "error: cannot write a request body to disk");
                    return answerAndClose(500, "The request body could not be stored", yield);
                }
                request.bodyFile = bodyFile.path;
            }
            Response answer;
            {
                db::RequestScope scope(suspendable);
                answer = m_server->handler.handle(request, *admission);
            }
            bodyShare.reset();
            request.body = std::string();
            if (answer.stream) {
                if (!writeStream(answer, request.method, version, keepAlive && !m_dropped, suspendable,
                                 yield))
                    return close();
                continue;
            }
            if (!write(answer, request.method, version, keepAlive && !m_dropped, yield))
                return close();
        }
    }

    template <class Body> void fill(bhttp::response<Body> &res, Response &answer, bool keepAlive)
    {
        for (auto &[name, value] : answer.headers)
            res.set(name, value);
        res.set(bhttp::field::server, "gx-backend");
        bool overloaded = m_server->connections.load() > m_server->limits.maxConnections;
        res.keep_alive(keepAlive && !overloaded);
    }

    // An answer held in memory that the answer budget cannot hold becomes
    // a short busy refusal, keeping the headers the page needs to read it.
    void replaceByBusy(Response &answer)
    {
        std::vector<std::pair<std::string, std::string>> kept;
        for (auto &header : answer.headers)
            if (text::startsWith(text::lowerAscii(header.first), "access-control-") ||
                text::lowerAscii(header.first) == "vary")
                kept.push_back(std::move(header));
        answer = Response{};
        writeError(answer, Service::Rest, busy(), Request{});
        for (auto &header : kept)
            answer.set(std::move(header.first), std::move(header.second));
        logLimited("answers busy", "refused: an answer: the memory for answers in flight is full");
    }

    // Writes an answer; false when the connection is to be closed.
    bool write(Response &answer, const std::string &method, unsigned version, bool keepAlive,
               asio::yield_context yield)
    {
        if (answer.notBefore > SteadyClock::now()) {
            asio::steady_timer hold(m_stream.get_executor(), answer.notBefore);
            beast::error_code ignored;
            hold.async_wait(yield[ignored]);
        }
        if (!answer.bodyFile.empty() && method != "HEAD") {
            bhttp::response<bhttp::file_body> res(static_cast<bhttp::status>(answer.status), version);
            beast::error_code ec;
            res.body().open(answer.bodyFile.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                fill(res, answer, keepAlive);
                res.prepare_payload();
                bhttp::serializer<false, bhttp::file_body> serializer(res);
                return send(serializer, yield) && res.keep_alive();
            }
            // Gone between the handler and now: nothing to send after all.
            answer = Response{};
            writeError(answer, Service::Storage,
                       ApiError(404, "NoSuchKey", "The resource was not found").named("Not found"),
                       Request{});
        }
        std::optional<MemoryBudget::Share> share;
        if (method != "HEAD") {
            share = m_server->answerMemory.take(answer.body.size());
            if (!share) {
                replaceByBusy(answer);
                share = m_server->answerMemory.take(answer.body.size());
            }
        }
        bhttp::response<bhttp::string_body> res(static_cast<bhttp::status>(answer.status), version);
        fill(res, answer, keepAlive);
        res.body() = std::move(answer.body);
        res.prepare_payload();
        if (method == "HEAD") {
            // The length a GET would have had is not known; say nothing.
            res.body().clear();
            res.content_length(0);
        }
        bhttp::serializer<false, bhttp::string_body> serializer(res);
        return send(serializer, yield) && res.keep_alive();
    }

    // Writes an answer whose body is made while it goes out, in chunks; the
    // stream is asked for each piece inside the request, so it may wait on
    // the database. False when the connection is to be closed.
    bool writeStream(Response &answer, const std::string &method, unsigned version, bool keepAlive,
                     db::Suspendable &suspendable, asio::yield_context yield)
    {
        bhttp::response<bhttp::buffer_body> res(static_cast<bhttp::status>(answer.status), version);
        fill(res, answer, keepAlive);
        res.chunked(true);
        res.body().data = nullptr;
        res.body().more = method != "HEAD";
        bhttp::response_serializer<bhttp::buffer_body> serializer(res);
        beast::error_code ec;
        enter(Phase::Writing);
        m_stream.expires_after(std::chrono::seconds(m_server->limits.stallSeconds));
        bhttp::async_write_header(m_stream, serializer, yield[ec]);
        std::string piece;
        while (!ec && res.body().more) {
            // Making a piece is the server's own work, not a slow client.
            enter(Phase::Busy);
            {
                db::RequestScope scope(suspendable);
                piece = answer.stream->next();
            }
            res.body().data = piece.empty() ? nullptr : piece.data();
            res.body().size = piece.size();
            res.body().more = !piece.empty();
            enter(Phase::Writing);
            m_stream.expires_after(std::chrono::seconds(m_server->limits.stallSeconds));
            bhttp::async_write(m_stream, serializer, yield[ec]);
            if (ec == bhttp::error::need_buffer)
                ec = {};
            m_moved = piece.size();
        }
        // What the stream holds (a database connection, say) goes back
        // inside the request too.
        {
            db::RequestScope scope(suspendable);
            answer.stream.reset();
        }
        return !ec && res.keep_alive();
    }

    void failRead(beast::error_code ec, asio::yield_context yield)
    {
        if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
            ec == asio::error::bad_descriptor)
            return close();
        if (ec == bhttp::error::header_limit)
            return answerAndClose(431, "Request header fields too large", yield);
        if (ec == bhttp::error::body_limit)
            return answerAndClose(413, "Request body too large", yield);
        if (ec == bhttp::error::bad_transfer_encoding)
            return answerAndClose(501, "Transfer-Encoding other than chunked is not supported", yield);
        return answerAndClose(400, "Malformed request", yield);
    }

    void answerAndClose(int status, const std::string &message, asio::yield_context yield)
    {
        Response answer;
        writeError(answer, Service::Rest, ApiError(status, std::to_string(status), message), Request{});
        bhttp::response<bhttp::string_body> res(static_cast<bhttp::status>(status), 11);
        for (auto &[name, value] : answer.headers)
            res.set(name, value);
        res.body() = std::move(answer.body);
        res.keep_alive(false);
        res.prepare_payload();
        m_stream.expires_after(std::chrono::seconds(5));
        beast::error_code ec;
        bhttp::async_write(m_stream, res, yield[ec]);
        if (!ec)
            lingerAndClose(yield);
        close();
    }

    // The client may still be sending the body we refused. Closing with unread
    // bytes makes the kernel reset the connection, and the client can lose the
    // answer it was meant to read; so stop sending, read and drop what is still
    // coming for a short while, then close.
    void lingerAndClose(asio::yield_context yield)
    {
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        m_stream.expires_after(std::chrono::seconds(2));
        std::size_t drained = 0;
        while (!ec && drained <= kMaxDrainBytes)
            drained += m_stream.async_read_some(asio::buffer(m_drain), yield[ec]);
        close();
    }

    void close()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.socket().close(ignored);
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::shared_ptr<Server::Impl> m_server;
    std::size_t m_loop;
    asio::ip::address m_peer;
    std::uint64_t m_arrival;
    std::atomic<Phase> m_phase{Phase::FirstHeader};
    std::atomic<std::int64_t> m_phaseSince{nowTicks()};
    std::atomic<std::uint64_t> m_moved{0};
    // Chosen to make room for another connection; touched on its loop only.
    bool m_dropped = false;
    static constexpr std::size_t kStackBytes = 256u << 10;
    static constexpr std::size_t kMaxDrainBytes = 64u << 20;
    static constexpr std::size_t kFirstRead = 4096;
    std::array<char, 16384> m_drain{};
};

} // namespace

std::shared_ptr<Session> Server::Impl::victim(const asio::ip::address *peer, bool onlyFirstHeader,
                                              std::vector<std::shared_ptr<Session>> &held)
{
    // Lower ranks go first; within a rank, the smaller key.
    std::shared_ptr<Session> chosen;
    int chosenRank = 3;
    double chosenKey = 0;
    auto second = std::chrono::seconds(1);
    // A sender or reader at this rate or faster is doing real work.
    double busyRate = 16.0 * static_cast<double>(limits.minBytesPerSecond);
    for (auto &[arrival, weak] : sessions) {
        auto session = weak.lock();
        if (!session || session->released || (peer && session->peer() != *peer))
            continue;
        auto phase = session->phase();
        auto age = session->inPhase();
        double seconds = std::chrono::duration<double>(age).count();
        int rank = 3;
        double key = 0;
        switch (phase) {
        case Phase::Idle:
            rank = onlyFirstHeader ? 3 : 0;
            key = -seconds;
            break;
        case Phase::FirstHeader:
            rank = age >= second ? 1 : 3;
            key = -seconds;
            break;
        case Phase::Reading:
        case Phase::Writing:
            key = static_cast<double>(session->moved()) / seconds;
            rank = !onlyFirstHeader && age >= second && key < busyRate ? 2 : 3;
            break;
        case Phase::Busy:
            break;
        }
        if (rank < chosenRank || (rank == chosenRank && rank < 3 && key < chosenKey)) {
            chosen = session;
            chosenRank = rank;
            chosenKey = key;
        }
        held.push_back(std::move(session));
    }
    if (chosen)
        releaseLocked(*chosen);
    return chosen;
}

void Server::Impl::releaseLocked(Session &session)
{
    if (session.released.exchange(true))
        return;
    --connections;
    if (session.countedAsFirstHeader)
        --firstHeaders;
    auto found = perAddress.find(session.peer());
    if (found != perAddress.end() && --found->second <= 0)
        perAddress.erase(found);
}

void Server::Impl::release(Session &session)
{
    std::lock_guard lock(mutex);
    releaseLocked(session);
    sessions.erase(session.arrival());
}

bool Server::Impl::admit(const asio::ip::address &peer, std::vector<std::shared_ptr<Session>> &dropped,
                         std::vector<std::shared_ptr<Session>> &held)
{
    std::lock_guard lock(mutex);
    // Past twice the limit nothing more is taken, dropped connections or not.
    if (connections.load() >= 2 * limits.maxConnections)
        return false;
    auto found = perAddress.find(peer);
    if (found != perAddress.end() && found->second >= limits.maxPerAddress) {
        auto room = victim(&peer, false, held);
        if (!room)
            return false;
        dropped.push_back(std::move(room));
    }
    if (connections.load() >= limits.maxConnections) {
        auto room = victim(nullptr, false, held);
        if (!room)
            return false;
        dropped.push_back(std::move(room));
    }
    // A burst of clients that connect at once is no attack: only a
    // connection that has sent nothing for a second is dropped for it.
    if (firstHeaders >= limits.maxHalfOpen)
        if (auto room = victim(nullptr, true, held))
            dropped.push_back(std::move(room));
    ++perAddress[peer];
    ++connections;
    ++firstHeaders;
    return true;
}

void Server::Impl::accept()
{
    // The acceptor lives on the first loop, so only its thread touches nextLoop.
    std::size_t index = nextLoop++ % loops.size();
    acceptor->async_accept(
        *loops[index], [self = shared_from_this(), index](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !self->acceptor || !self->acceptor->is_open())
                return;
            if (!ec) {
                beast::error_code peerError;
                auto peer = socket.remote_endpoint(peerError).address();
                std::vector<std::shared_ptr<Session>> dropped;
                std::vector<std::shared_ptr<Session>> held;
                if (peerError || !self->admit(peer, dropped, held)) {
                    if (!peerError)
                        logLimited("too many connections", "refused a connection: too many connections");
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::shared_ptr<Session> session;
                    {
                        std::lock_guard lock(self->mutex);
                        auto arrival = ++self->arrivals;
                        session = std::make_shared<Session>(std::move(socket), self, index, peer, arrival);
                        self->sessions.emplace(arrival, session);
                    }
                    session->start();
                }
                // Dropped outside the lock: the last reference to a session
                // may go with it, and its destructor takes the lock too.
                for (auto &old : dropped)
                    old->drop();
            }
            self->accept();
        });
}

Server::Server(std::vector<asio::io_context *> loops, RequestHandler &handler, Limits limits)
    : m_impl(std::make_shared<Impl>(std::move(loops), handler, limits))
{
}

std::variant<unsigned short, std::string> Server::listen(const std::string &host, unsigned short port)
{
    beast::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec)
        return "The listen address " + host + " is not an IP address.";
    tcp::endpoint endpoint(address, port);
    auto &acc = *m_impl->acceptor;
    acc.open(endpoint.protocol(), ec);
    if (!ec)
        acc.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acc.bind(endpoint, ec);
    if (!ec)
        acc.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return "Cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    m_impl->accept();
    return acc.local_endpoint().port();
}

Server::~Server()
{
    m_impl->acceptor.reset();
}

void Server::stop()
{
    asio::post(*m_impl->loops.front(), [impl = m_impl] {
        beast::error_code ignored;
        if (impl->acceptor)
            impl->acceptor->close(ignored);
    });
}

} // namespace gx::http
