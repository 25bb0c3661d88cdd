#include "permits/feed_stand_in.h"

#include "permits/feed_values.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace gx::permits {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

bool readFile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Days since 1970 of a real ISO date.
std::optional<long> dayNumber(std::string_view iso)
{
    auto date = parseDate(iso);
    if (!date)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(date->substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(date->substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(date->substr(8, 2));
    return static_cast<long>(timegm(&tm) / 86400);
}

std::string dateOfDay(long day)
{
    std::time_t t = static_cast<std::time_t>(day) * 86400;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return out;
}

bool digit(const std::string &s, std::size_t i)
{
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

} // namespace

std::string shiftDates(const std::string &text, int days)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool startsNumber =
            digit(text, i) && (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])));
        if (!startsNumber) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (digit(text, end))
            ++end;
        std::size_t length = end - i;
        // 2026-01-15
        if (length == 4 && end + 6 <= text.size() && text[end] == '-' && digit(text, end + 1) &&
            digit(text, end + 2) && text[end + 3] == '-' && digit(text, end + 4) && digit(text, end + 5) &&
            !digit(text, end + 6)) {
            if (auto day = dayNumber(text.substr(i, 10))) {
                out += dateOfDay(*day + days);
                i += 10;
                continue;
            }
        }
        // 1768435200000
        if (length == 13) {
            long long millis = std::stoll(text.substr(i, 13));
            if (millis >= 946684800000LL && millis <= 4102444800000LL) {
                out += std::to_string(millis + static_cast<long long>(days) * 86400000LL);
                i = end;
                continue;
            }
        }
        out.append(text, i, length);
        i = end;
    }
    return out;
}

FeedStandIn::FeedStandIn(Handler handler) : m_handler(std::move(handler)), m_acceptor(m_ioc) {}

FeedStandIn::~FeedStandIn()
{
    stop();
}

std::string FeedStandIn::start(unsigned short port)
{
    boost::system::error_code ec;
    tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port);
    m_acceptor.open(at.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(at, ec);
    if (!ec)
        m_acceptor.listen(16, ec);
    if (ec)
        return "";
    auto bound = m_acceptor.local_endpoint(ec).port();
    m_thread = std::thread([this] { serve(); });
    return "http://127.0.0.1:" + std::to_string(bound);
}

void FeedStandIn::stop()
{
    m_stopping = true;
    boost::system::error_code ec;
    if (m_acceptor.is_open()) {
        // Wakes the blocking accept.
        ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
        m_acceptor.close(ec);
    }
    if (m_thread.joinable())
        m_thread.join();
}

void FeedStandIn::serve()
{
    while (!m_stopping) {
        boost::system::error_code ec;
        tcp::socket socket(m_ioc);
        m_acceptor.accept(socket, ec);
        if (ec || m_stopping)
            break;
        // A client that sends nothing is dropped after five seconds.
        timeval limit{5, 0};
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        if (ec)
            continue;
        auto reply = m_handler(std::string(request.target()));
        if (reply.delayMs > 0) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
            while (!m_stopping && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                           (reply.status == 200   ? "OK"
                            : reply.status == 404 ? "Not Found"
                                                  : "Error") +
                           "\r\nContent-Type: " + reply.contentType +
                           "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                           "\r\nConnection: close\r\n\r\n";
        std::string sent = head + (reply.cutShort ? reply.body.substr(0, reply.body.size() / 2) : reply.body);
        boost::asio::write(socket, boost::asio::buffer(sent), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
    }
}

FeedStandIn::Handler sampleFeeds(const std::string &folder, std::function<std::string()> today)
{
    return [folder, today = std::move(today)](const std::string &target) {
        StandInReply reply;
        std::string id = target.substr(target.find_last_of('/') + 1);
        id = id.substr(0, id.find('?'));
        bool plain = !id.empty() && id.size() <= 63;
        for (char c : id)
            plain = plain && (std::islower(static_cast<unsigned char>(c)) ||
                              std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '_');
        std::string body, anchor;
        if (!plain) {
            reply.status = 404;
            reply.body = R"({"error":"no such feed"})";
            return reply;
        }
        if (readFile(folder + "/" + id + ".unavailable", body)) {
            reply.status = 503;
            reply.contentType = "text/plain";
            reply.body = "The service is unavailable.";
            return reply;
        }
        if (readFile(folder + "/" + id + ".json", body)) {
            reply.contentType = "application/json; charset=utf-8";
        } else if (readFile(folder + "/" + id + ".csv", body)) {
            reply.contentType = "text/csv; charset=utf-8";
        } else {
            reply.status = 404;
            reply.body = R"({"error":"no such feed"})";
            return reply;
        }
        int days = 0;
        if (readFile(folder + "/ANCHOR", anchor)) {
            auto from = dayNumber(collapsed(anchor));
            auto to = dayNumber(today());
            if (from && to)
                days = static_cast<int>(*to - *from);
        }
        reply.body = shiftDates(body, days);
        return reply;
    };
}

} // namespace gx::permits
