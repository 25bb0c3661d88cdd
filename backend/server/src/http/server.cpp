#include "http/server.h"

#include "db/pool.h"
#include "json_util.h"
#include "log.h"

#include <array>
#include <atomic>
#include <memory>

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

struct Server::Impl : std::enable_shared_from_this<Server::Impl>
{
    Impl(std::vector<asio::io_context *> loops, Router &router, Limits limits)
        : loops(std::move(loops)), router(router), limits(limits), acceptor(*this->loops.front())
    {
    }
    void accept();

    std::vector<asio::io_context *> loops;
    std::size_t nextLoop = 0;
    Router &router;
    Limits limits;
    tcp::acceptor acceptor;
    std::atomic<int> connections{0};
};

namespace {

// One connection, served by one coroutine on the loop that accepted it: read
// a header, choose the body limit by path, read the body, answer, and go
// round again while the client keeps the connection. While the handler waits
// on the database, the loop serves other connections.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, std::shared_ptr<Server::Impl> server, std::size_t loop)
        : m_stream(std::move(socket)), m_server(std::move(server)), m_loop(loop)
    {
        ++m_server->connections;
    }
    ~Session() { --m_server->connections; }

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
                    logLine(std::string("error: connection: ") + e.what());
                    self->close();
                }
            },
            asio::detached);
    }

private:
    void serve(asio::yield_context yield)
    {
        db::Suspendable request{yield, m_loop};
        bool first = true;
        for (;;) {
            bhttp::request_parser<bhttp::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(m_server->limits.headerBytes));
            parser.body_limit(m_server->limits.jsonBodyBytes);
            beast::error_code ec;
            m_stream.expires_after(
                std::chrono::seconds(first ? m_server->limits.readSeconds : m_server->limits.idleSeconds));
            bhttp::async_read_header(m_stream, m_buffer, parser, yield[ec]);
            if (ec)
                return failRead(ec, yield);
            std::string_view target = parser.get().target();
            if (target.substr(0, 12) == "/storage/v1/")
                parser.body_limit(m_server->limits.uploadBodyBytes);
            m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
            bhttp::async_read(m_stream, m_buffer, parser, yield[ec]);
            if (ec)
                return failRead(ec, yield);
            first = false;
            if (!answer(parser.get(), request, yield))
                return close();
        }
    }

    // Hands the request to the router and writes its answer; false when
    // the connection is to be closed.
    bool answer(bhttp::request<bhttp::string_body> &req, db::Suspendable &suspendable,
                asio::yield_context yield)
    {
        Request request;
        request.method = std::string(req.method_string());
        std::string_view target = req.target();
        auto q = target.find('?');
        request.path = std::string(target.substr(0, q));
        if (q != std::string_view::npos)
            request.query = std::string(target.substr(q + 1));
        for (const auto &field : req) {
            std::string name(field.name_string());
            for (auto &c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        request.body = std::move(req.body());
        bool keepAlive = req.keep_alive();
        unsigned version = req.version();

        Response answer;
        {
            db::RequestScope scope(suspendable);
            answer = m_server->router.handle(request);
        }

        bhttp::response<bhttp::string_body> res(static_cast<bhttp::status>(answer.status), version);
        for (auto &[name, value] : answer.headers)
            res.set(name, value);
        res.set(bhttp::field::server, "gx-backend");
        res.body() = std::move(answer.body);
        bool overloaded = m_server->connections.load() > m_server->limits.maxConnections;
        res.keep_alive(keepAlive && !overloaded);
        res.prepare_payload();
        if (request.method == "HEAD") {
            // The length a GET would have had is not known; say nothing.
            res.body().clear();
            res.content_length(0);
        }
        m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
        beast::error_code ec;
        bhttp::async_write(m_stream, res, yield[ec]);
        return !ec && res.keep_alive();
    }

    void failRead(beast::error_code ec, asio::yield_context yield)
    {
        if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return close();
        if (ec == bhttp::error::header_limit)
            return answerAndClose(431, "Request header fields too large", yield);
        if (ec == bhttp::error::body_limit)
            return answerAndClose(413, "Request body too large", yield);
        return answerAndClose(400, "Malformed request", yield);
    }

    void answerAndClose(int status, const std::string &message, asio::yield_context yield)
    {
        bhttp::response<bhttp::string_body> res(static_cast<bhttp::status>(status), 11);
        res.set(bhttp::field::content_type, "application/json; charset=utf-8");
        res.body() = restErrorBody(std::to_string(status), message);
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
    static constexpr std::size_t kStackBytes = 256u << 10;
    static constexpr std::size_t kMaxDrainBytes = 64u << 20;
    std::array<char, 16384> m_drain{};
};

} // namespace

void Server::Impl::accept()
{
    // The acceptor lives on the first loop, so only its thread touches nextLoop.
    std::size_t index = nextLoop++ % loops.size();
    acceptor.async_accept(*loops[index],
                          [self = shared_from_this(), index](beast::error_code ec, tcp::socket socket) {
                              if (ec == asio::error::operation_aborted || !self->acceptor.is_open())
                                  return;
                              if (!ec) {
                                  if (self->connections.load() >= self->limits.maxConnections * 2) {
                                      beast::error_code ignored;
                                      socket.close(ignored);
                                  } else {
                                      std::make_shared<Session>(std::move(socket), self, index)->start();
                                  }
                              }
                              self->accept();
                          });
}

Server::Server(std::vector<asio::io_context *> loops, Router &router, Limits limits)
    : m_impl(std::make_shared<Impl>(std::move(loops), router, limits))
{
}

std::variant<unsigned short, std::string> Server::listen(const std::string &host, unsigned short port)
{
    beast::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec)
        return "The listen address " + host + " is not an IP address.";
    tcp::endpoint endpoint(address, port);
    auto &acc = m_impl->acceptor;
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

void Server::stop()
{
    asio::post(m_impl->acceptor.get_executor(), [impl = m_impl] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
    });
}

} // namespace gx::http
