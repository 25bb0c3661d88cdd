#include "http/server.h"

#include "json_util.h"
#include "log.h"

#include <array>
#include <atomic>
#include <memory>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace gx::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

struct Server::Impl : std::enable_shared_from_this<Server::Impl>
{
    Impl(asio::io_context &ioc, Router &router, Limits limits)
        : ioc(ioc), router(router), limits(limits), acceptor(asio::make_strand(ioc))
    {
    }
    void accept();

    asio::io_context &ioc;
    Router &router;
    Limits limits;
    tcp::acceptor acceptor;
    std::atomic<int> connections{0};
};

namespace {

// One connection: read a header, choose the body limit by path, read the
// body, answer, and go round again while the client keeps the connection.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, std::shared_ptr<Server::Impl> server)
        : m_stream(std::move(socket)), m_server(std::move(server))
    {
        ++m_server->connections;
    }
    ~Session() { --m_server->connections; }

    void start()
    {
        asio::dispatch(m_stream.get_executor(),
                       beast::bind_front_handler(&Session::readHeader, shared_from_this()));
    }

private:
    void readHeader()
    {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server->limits.headerBytes));
        m_parser->body_limit(m_server->limits.jsonBodyBytes);
        m_stream.expires_after(
            std::chrono::seconds(m_first ? m_server->limits.readSeconds : m_server->limits.idleSeconds));
        bhttp::async_read_header(m_stream, m_buffer, *m_parser,
                                 beast::bind_front_handler(&Session::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t)
    {
        if (ec)
            return failRead(ec);
        std::string_view target = m_parser->get().target();
        if (target.substr(0, 12) == "/storage/v1/")
            m_parser->body_limit(m_server->limits.uploadBodyBytes);
        m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
        bhttp::async_read(m_stream, m_buffer, *m_parser,
                          beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void failRead(beast::error_code ec)
    {
        if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return close();
        if (ec == bhttp::error::header_limit)
            return answerAndClose(431, "Request header fields too large");
        if (ec == bhttp::error::body_limit)
            return answerAndClose(413, "Request body too large");
        return answerAndClose(400, "Malformed request");
    }

    void answerAndClose(int status, const std::string &message)
    {
        auto res =
            std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(status), 11);
        res->set(bhttp::field::content_type, "application/json; charset=utf-8");
        res->body() = restErrorBody(std::to_string(status), message);
        res->keep_alive(false);
        res->prepare_payload();
        m_stream.expires_after(std::chrono::seconds(5));
        bhttp::async_write(m_stream, *res,
                           [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                               if (ec)
                                   return self->close();
                               self->lingerAndClose();
                           });
    }

    // The client may still be sending the body we refused. Closing with unread
    // bytes makes the kernel reset the connection, and the client can lose the
    // answer it was meant to read; so stop sending, read and drop what is still
    // coming for a short while, then close.
    void lingerAndClose()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(std::chrono::seconds(2));
        m_drained = 0;
        drainSome();
    }

    void drainSome()
    {
        m_stream.async_read_some(asio::buffer(m_drain),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     self->m_drained += n;
                                     if (ec || self->m_drained > kMaxDrainBytes)
                                         return self->close();
                                     self->drainSome();
                                 });
    }

    void onRead(beast::error_code ec, std::size_t)
    {
        if (ec)
            return failRead(ec);
        m_first = false;
        auto &req = m_parser->get();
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

        // Handlers block on the database; the pool of threads running the
        // io_context is sized to the pool of connections.
        Response answer = m_server->router.handle(request);

        auto res = std::make_shared<bhttp::response<bhttp::string_body>>(
            static_cast<bhttp::status>(answer.status), version);
        for (auto &[name, value] : answer.headers)
            res->set(name, value);
        res->set(bhttp::field::server, "gx-backend");
        res->body() = std::move(answer.body);
        bool overloaded = m_server->connections.load() > m_server->limits.maxConnections;
        res->keep_alive(keepAlive && !overloaded);
        res->prepare_payload();
        if (request.method == "HEAD") {
            // The length a GET would have had is not known; say nothing.
            res->body().clear();
            res->content_length(0);
        }
        m_stream.expires_after(std::chrono::seconds(m_server->limits.readSeconds));
        bool close = !res->keep_alive();
        bhttp::async_write(m_stream, *res,
                           [self = shared_from_this(), res, close](beast::error_code werr, std::size_t) {
                               if (werr || close)
                                   return self->close();
                               self->readHeader();
                           });
    }

    void close()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.socket().close(ignored);
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<bhttp::request_parser<bhttp::string_body>> m_parser;
    std::shared_ptr<Server::Impl> m_server;
    bool m_first = true;
    static constexpr std::size_t kMaxDrainBytes = 64u << 20;
    std::array<char, 16384> m_drain{};
    std::size_t m_drained = 0;
};

} // namespace

void Server::Impl::accept()
{
    acceptor.async_accept(asio::make_strand(ioc),
                          [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                              if (ec == asio::error::operation_aborted || !self->acceptor.is_open())
                                  return;
                              if (!ec) {
                                  if (self->connections.load() >= self->limits.maxConnections * 2) {
                                      beast::error_code ignored;
                                      socket.close(ignored);
                                  } else {
                                      std::make_shared<Session>(std::move(socket), self)->start();
                                  }
                              }
                              self->accept();
                          });
}

Server::Server(asio::io_context &ioc, Router &router, Limits limits)
    : m_impl(std::make_shared<Impl>(ioc, router, limits))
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
