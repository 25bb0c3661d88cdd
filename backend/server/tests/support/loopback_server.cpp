#include "loopback_server.h"

#include <sys/socket.h>

namespace gx::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

unsigned short LoopbackServer::start(unsigned short port)
{
    boost::system::error_code ec;
    tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
    m_acceptor.open(at.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(at, ec);
    if (!ec)
        m_acceptor.listen(16, ec);
    if (ec) {
        m_acceptor.close(ec);
        return 0;
    }
    m_stopping = false;
    m_thread = std::thread([this] { serve(); });
    return m_acceptor.local_endpoint().port();
}

void LoopbackServer::stop()
{
    m_stopping = true;
    if (m_acceptor.is_open())
        ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
    if (int fd = m_session.load(); fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    boost::system::error_code ec;
    m_acceptor.close(ec);
}

void LoopbackServer::serve()
{
    while (!m_stopping) {
        tcp::socket socket(m_ioc);
        boost::system::error_code ec;
        m_acceptor.accept(socket, ec);
        if (ec || m_stopping)
            return;
        m_session = socket.native_handle();
        session(socket);
        m_session = -1;
    }
}

} // namespace gx::testing
