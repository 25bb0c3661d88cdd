#include "http/server.h"

#include "common/log.h"
#include "common/text.h"
#include "db/pool.h"
#include "http/api_error.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

namespace {
class Session;
}

struct Server::Impl : std::enable_shared_from_this<Server::Impl>
{
    Impl(std::vector<asio::io_context *> loops, RequestHandler &handler, Limits limits)
        : loops(std::move(loops)), handler(handler), limits(limits)
    {
        acceptor.emplace(*this->loops.front());
    }
    void accept();
    // Counts a connection from `address`; false when it has too many.
    bool admitAddress(const asio::ip::address &address, bool evenIfFull);
    // Drops the oldest connection that has sent nothing for a second; false
    // when there is none.
    bool dropStaleHalfOpen();
    void forgetAddress(const asio::ip::address &address);

    std::vector<asio::io_context *> loops;
    std::size_t nextLoop = 0;
    RequestHandler &handler;
    Limits limits;
    // Gone with the Server, while its loop is still there: connections that
    // outlive the Server keep this Impl until their loops are destroyed, and
    // an acceptor must not outlive the loop it was made on.
    std::optional<tcp::acceptor> acceptor;
    std::atomic<int> connections{0};

    // Shared by the loops' threads.
    std::mutex mutex;
    std::map<asio::ip::address, int> perAddress;
    // Connections still waiting for their first request header, by the
    // order they came in.
    struct Waiting
    {
        std::chrono::steady_clock::time_point since;
        std::weak_ptr<Session> session;
    };
    std::map<std::uint64_t, Waiting> halfOpen;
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
            asio::ip::address peer)
        : m_stream(std::move(socket)), m_server(std::move(server)), m_loop(loop), m_peer(std::move(peer))
    {
        ++m_server->connections;
    }
    ~Session()
    {
        --m_server->connections;
        m_server->forgetAddress(m_peer);
        leaveHalfOpen();
    }

    void start()
    {
        enterHalfOpen();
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

    // From any thread: closes the connection if it still has not sent a
    // whole request header.
    void dropIfHalfOpen()
    {
        asio::post(m_stream.get_executor(), [self = shared_from_this()] {
            if (self->m_waitingForFirstHeader)
                self->close();
        });
    }

private:
    void enterHalfOpen()
    {
        // Dropped outside the lock: the last reference to a session may go
        // with it, and its destructor takes the lock too.
        std::vector<std::shared_ptr<Session>> dropped;
        {
            std::lock_guard lock(m_server->mutex);
            auto &waiting = m_server->halfOpen;
            auto now = std::chrono::steady_clock::now();
            // A burst of clients that connect at once is no attack: only a
            // connection that has sent nothing for a second is dropped.
            while (static_cast<int>(waiting.size()) >= m_server->limits.maxHalfOpen &&
                   now - waiting.begin()->second.since >= std::chrono::seconds(1)) {
                if (auto oldest = waiting.begin()->second.session.lock())
                    dropped.push_back(std::move(oldest));
                waiting.erase(waiting.begin());
            }
            m_arrival = ++m_server->arrivals;
            waiting.emplace(m_arrival, Server::Impl::Waiting{now, weak_from_this()});
        }
        for (auto &session : dropped)
            session->dropIfHalfOpen();
    }

    void leaveHalfOpen()
    {
        m_waitingForFirstHeader = false;
        std::lock_guard lock(m_server->mutex);
        // Already gone when a newer connection pushed it out.
        m_server->halfOpen.erase(m_arrival);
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

    void serve(asio::yield_context yield)
    {
        db::Suspendable suspendable{yield, m_loop};
        bool first = true;
        for (;;) {
            bhttp::request_parser<bhttp::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(m_server->limits.headerBytes));
            // The limit depends on the route, known once the header is in;
            // the declared length is checked against it then.
            parser.body_limit(boost::none);
            beast::error_code ec;
            m_stream.expires_after(
                std::chrono::seconds(first ? m_server->limits.headerSeconds : m_server->limits.idleSeconds));
            bhttp::async_read_header(m_stream, m_buffer, parser, yield[ec]);
            if (ec)
                return failRead(ec, yield);
            if (first)
                leaveHalfOpen();
            first = false;

            Request request = requestOf(parser.get());
            request.peer = m_peer.to_string();
            bool hasBody = !parser.is_done();
            std::unique_ptr<Admission> admission;
            if (auto refusal = framingRefusal(request)) {
                admission = std::make_unique<Admission>();
                admission->refusal = std::move(refusal);
            } else {
                admission = m_server->handler.admit(request);
            }
            if (!admission->refusal && parser.content_length() &&
                *parser.content_length() > admission->bodyLimit) {
                admission->refusal = tooLarge(request);
            }
            if (admission->refusal) {
                // The body, if any, is never read: answer and close.
                Response refusal = m_server->handler.handle(request, *admission);
                if (!write(refusal, request.method, parser.get().version(),
                           !hasBody && parser.get().keep_alive(), yield))
                    return hasBody ? lingerAndClose(yield) : close();
                continue;
            }
            parser.body_limit(admission->bodyLimit);
            if (hasBody && request.hasHeader("expect")) {
                static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
                asio::async_write(m_stream, asio::buffer(goOn), yield[ec]);
                if (ec)
                    return close();
            }
            m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
            bhttp::async_read(m_stream, m_buffer, parser, yield[ec]);
            if (ec)
                return failRead(ec, yield);
            request.body = std::move(parser.get().body());
            Response answer;
            {
                db::RequestScope scope(suspendable);
                answer = m_server->handler.handle(request, *admission);
            }
            if (answer.stream) {
                if (!writeStream(answer, request.method, parser.get().version(), parser.get().keep_alive(),
                                 suspendable, yield))
                    return close();
                continue;
            }
            if (!write(answer, request.method, parser.get().version(), parser.get().keep_alive(), yield))
                return close();
        }
    }

    // Writes an answer; false when the connection is to be closed.
    bool write(Response &answer, const std::string &method, unsigned version, bool keepAlive,
               asio::yield_context yield)
    {
        bhttp::response<bhttp::string_body> res(static_cast<bhttp::status>(answer.status), version);
        for (auto &[name, value] : answer.headers)
            res.set(name, value);
        res.set(bhttp::field::server, "gx-backend");
        res.body() = std::move(answer.body);
        bool overloaded = m_server->connections.load() > m_server->limits.maxConnections;
        res.keep_alive(keepAlive && !overloaded);
        res.prepare_payload();
        if (method == "HEAD") {
            // The length a GET would have had is not known; say nothing.
            res.body().clear();
            res.content_length(0);
        }
        m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
        beast::error_code ec;
        bhttp::async_write(m_stream, res, yield[ec]);
        return !ec && res.keep_alive();
    }

    // Writes an answer whose body is made while it goes out, in chunks; the
    // stream is asked for each piece inside the request, so it may wait on
    // the database. False when the connection is to be closed.
    bool writeStream(Response &answer, const std::string &method, unsigned version, bool keepAlive,
                     db::Suspendable &suspendable, asio::yield_context yield)
    {
        bhttp::response<bhttp::buffer_body> res(static_cast<bhttp::status>(answer.status), version);
        for (auto &[name, value] : answer.headers)
            res.set(name, value);
        res.set(bhttp::field::server, "gx-backend");
        bool overloaded = m_server->connections.load() > m_server->limits.maxConnections;
        res.keep_alive(keepAlive && !overloaded);
        res.chunked(true);
        res.body().data = nullptr;
        res.body().more = method != "HEAD";
        bhttp::response_serializer<bhttp::buffer_body> serializer(res);
        beast::error_code ec;
        m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
        bhttp::async_write_header(m_stream, serializer, yield[ec]);
        std::string piece;
        while (!ec && res.body().more) {
            {
                db::RequestScope scope(suspendable);
                piece = answer.stream->next();
            }
            res.body().data = piece.empty() ? nullptr : piece.data();
            res.body().size = piece.size();
            res.body().more = !piece.empty();
            m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
            bhttp::async_write(m_stream, serializer, yield[ec]);
            if (ec == bhttp::error::need_buffer)
                ec = {};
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
    bool m_waitingForFirstHeader = true;
    std::uint64_t m_arrival = 0;
    static constexpr std::size_t kStackBytes = 256u << 10;
    static constexpr std::size_t kMaxDrainBytes = 64u << 20;
    std::array<char, 16384> m_drain{};
};

} // namespace

bool Server::Impl::admitAddress(const asio::ip::address &address, bool evenIfFull)
{
    std::lock_guard lock(mutex);
    int &count = perAddress[address];
    if (count >= limits.maxPerAddress && !evenIfFull)
        return false;
    ++count;
    return true;
}

bool Server::Impl::dropStaleHalfOpen()
{
    std::shared_ptr<Session> stale;
    {
        std::lock_guard lock(mutex);
        if (halfOpen.empty() ||
            std::chrono::steady_clock::now() - halfOpen.begin()->second.since < std::chrono::seconds(1))
            return false;
        stale = halfOpen.begin()->second.session.lock();
        halfOpen.erase(halfOpen.begin());
    }
    if (stale)
        stale->dropIfHalfOpen();
    return true;
}

void Server::Impl::forgetAddress(const asio::ip::address &address)
{
    std::lock_guard lock(mutex);
    auto found = perAddress.find(address);
    if (found != perAddress.end() && --found->second <= 0)
        perAddress.erase(found);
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
                bool full = self->connections.load() >= self->limits.maxConnections * 2;
                bool admitted = !peerError && !full &&
                                (self->admitAddress(peer, false) ||
                                 (self->dropStaleHalfOpen() && self->admitAddress(peer, true)));
                if (!admitted) {
                    if (!peerError && !full)
                        logLimited("too many connections", "refused a connection: too many from one address");
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<Session>(std::move(socket), self, index, peer)->start();
                }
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
