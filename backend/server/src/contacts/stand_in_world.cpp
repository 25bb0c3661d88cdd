#include "contacts/stand_in_world.h"

#include "common/text.h"
#include "contacts/registry_client.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <boost/url.hpp>

namespace gx::contacts {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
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

std::string stringAt(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

const json::object &objectAt(const json::value &world, std::string_view key)
{
    static const json::object none;
    const auto *v = world.is_object() ? world.get_object().if_contains(key) : nullptr;
    return v && v->is_object() ? v->get_object() : none;
}

const json::array &arrayAt(const json::value &world, std::string_view key)
{
    static const json::array none;
    const auto *v = world.is_object() ? world.get_object().if_contains(key) : nullptr;
    return v && v->is_array() ? v->get_array() : none;
}

bool containsWords(const std::string &haystack, const std::string &words)
{
    std::istringstream in(words);
    std::string word;
    std::string padded = " " + haystack + " ";
    while (in >> word)
        if (padded.find(" " + word + " ") == std::string::npos)
            return false;
    return !words.empty();
}

} // namespace

enum class ReplyMode
{
    Normal,
    NeverAnswers,
    Endless,
    Huge,
};

struct StandInWorld::Reply
{
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::string location;
    ReplyMode mode = ReplyMode::Normal;
};

StandInWorld::StandInWorld(std::string folder, std::string mapsKey)
    : m_folder(std::move(folder)), m_mapsKey(std::move(mapsKey)), m_acceptor(m_ioc)
{
}

StandInWorld::~StandInWorld()
{
    stop();
}

std::string StandInWorld::start()
{
    std::string text;
    if (!readFile(m_folder + "/world.json", text))
        return "the stand-in world " + m_folder + "/world.json cannot be read";
    boost::system::error_code ec;
    m_world = json::parse(text, ec);
    if (ec || !m_world.is_object())
        return "the stand-in world " + m_folder + "/world.json is not a JSON object";
    for (const auto &[name, address] : objectAt(m_world, "dns"))
        if (address.is_string())
            m_dns[text::lowerAscii(std::string(name))] = std::string(address.get_string());
    for (const auto &domain : arrayAt(m_world, "mail_domains"))
        if (domain.is_string())
            m_mailDomains.insert(text::lowerAscii(std::string(domain.get_string())));
    for (const auto &[host, behaviour] : objectAt(m_world, "sites"))
        m_siteHosts.insert(text::lowerAscii(std::string(host)));

    tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), 0);
    m_acceptor.open(at.protocol(), ec);
    if (!ec)
        m_acceptor.bind(at, ec);
    if (!ec)
        m_acceptor.listen(64, ec);
    if (ec)
        return "the contact search stand-ins could not listen on 127.0.0.1";
    m_endpoint = "127.0.0.1:" + std::to_string(m_acceptor.local_endpoint(ec).port());
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return "";
}

void StandInWorld::stop()
{
    m_stopping = true;
    boost::system::error_code ec;
    if (m_acceptor.is_open()) {
        ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
        m_acceptor.close(ec);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto &t : connections)
        if (t.joinable())
            t.join();
}

std::set<std::string> StandInWorld::hosts() const
{
    auto out = m_siteHosts;
    out.insert(registryHost);
    out.insert(placesHost);
    return out;
}

int StandInWorld::requestsTo(const std::string &host) const
{
    std::lock_guard lock(m_countMutex);
    auto it = m_requests.find(text::lowerAscii(host));
    return it == m_requests.end() ? 0 : it->second;
}

void StandInWorld::acceptLoop()
{
    while (!m_stopping) {
        boost::system::error_code ec;
        tcp::socket socket(m_ioc);
        m_acceptor.accept(socket, ec);
        if (ec || m_stopping)
            break;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back(
            [this, s = std::move(socket)]() mutable { serveConnection(std::move(s)); });
    }
}

void StandInWorld::serveConnection(tcp::socket socket)
{
    timeval limit{5, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    boost::system::error_code ec;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request, ec);
    if (ec)
        return;
    std::string host = text::lowerAscii(std::string(request[http::field::host]));
    host = host.substr(0, host.find(':'));
    {
        std::lock_guard lock(m_countMutex);
        ++m_requests[host];
    }
    auto reply = answer(std::string(request.method_string()), host, std::string(request.target()),
                        std::string(request["X-Goog-Api-Key"]), request.body());
    auto sleepUntilStopped = [&](std::chrono::milliseconds step) {
        std::this_thread::sleep_for(step);
        return !m_stopping;
    };
    switch (reply.mode) {
    case ReplyMode::NeverAnswers:
        // Holds the connection open and says nothing until the world stops.
        while (sleepUntilStopped(std::chrono::milliseconds(50))) {
        }
        return;
    case ReplyMode::Endless: {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(head), ec);
        std::string chunk(4096, 'x');
        std::ostringstream framed;
        framed << std::hex << chunk.size() << "\r\n" << chunk << "\r\n";
        while (!ec && sleepUntilStopped(std::chrono::milliseconds(2)))
            boost::asio::write(socket, boost::asio::buffer(framed.str()), ec);
        return;
    }
    case ReplyMode::Huge: {
        const std::size_t total = 50u * 1024 * 1024;
        std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(total) +
            "\r\nConnection: close\r\n\r\n<html><body>";
        boost::asio::write(socket, boost::asio::buffer(head), ec);
        std::string filler(64 * 1024, 'a');
        for (std::size_t sent = 12; !ec && sent < total && !m_stopping; sent += filler.size())
            boost::asio::write(socket,
                               boost::asio::buffer(filler.data(), std::min(filler.size(), total - sent)), ec);
        return;
    }
    case ReplyMode::Normal:
        break;
    }
    std::string reason = reply.status == 200   ? "OK"
                         : reply.status == 302 ? "Found"
                         : reply.status == 404 ? "Not Found"
                         : reply.status == 403 ? "Forbidden"
                                               : "Error";
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\nContent-Type: " + reply.contentType +
        "\r\nContent-Length: " + std::to_string(reply.body.size()) +
        (reply.location.empty() ? "" : "\r\nLocation: " + reply.location) + "\r\nConnection: close\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(head + reply.body), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
}

StandInWorld::Reply StandInWorld::answer(const std::string &method, const std::string &host,
                                         const std::string &target, const std::string &apiKey,
                                         const std::string &body) const
{
    if (host == registryHost)
        return registry(target);
    if (host == placesHost)
        return places(method, target, apiKey, body);
    return site(host, target);
}

StandInWorld::Reply StandInWorld::registry(const std::string &target) const
{
    Reply reply;
    reply.contentType = "application/json";
    auto parsed = boost::urls::parse_origin_form(target);
    if (!parsed || parsed->path() != "/api/v4/search/topic") {
        reply.status = 404;
        reply.body = R"({"detail":"Not found."})";
        return reply;
    }
    std::string q, inactive = "false";
    for (auto param : parsed->params()) {
        if (param.key == "q")
            q = param.value;
        if (param.key == "inactive")
            inactive = param.value;
    }
    const auto wanted = businessNameKey(q);
    json::array results;
    int id = 785000;
    for (const auto &entry : arrayAt(m_world, "registry")) {
        ++id;
        if (!entry.is_object())
            continue;
        const auto &o = entry.get_object();
        auto name = stringAt(o, "name");
        if (!containsWords(businessNameKey(name), wanted))
            continue;
        if (o.if_contains("odd_answer")) {
            reply.body = R"([{"message":"search index is being rebuilt","retry":true}])";
            return reply;
        }
        bool closed = stringAt(o, "status") == "HIS";
        if (closed && inactive == "false")
            continue;
        json::object result{
            {"id", id},
            {"source_id", stringAt(o, "source_id")},
            {"type", "registration.registries.ca"},
            {"names", json::array{json::object{{"id", id * 10},
                                               {"text", name},
                                               {"language", nullptr},
                                               {"credential_id", id * 3},
                                               {"type", "entity_name"}}}},
            {"addresses", json::array{}},
            {"attributes", json::array{json::object{{"id", id * 10 + 1},
                                                    {"type", "entity_status"},
                                                    {"format", "category"},
                                                    {"value", closed ? "HIS" : "ACT"},
                                                    {"credential_id", id * 3}},
                                       json::object{{"id", id * 10 + 2},
                                                    {"type", "entity_type"},
                                                    {"format", "category"},
                                                    {"value", "BC"},
                                                    {"credential_id", id * 3}}}},
            {"credential_set", json::object{{"id", id * 2}, {"latest_credential_id", id * 3}}},
            {"credential_type", json::object{{"id", 1}, {"description", "registration.registries.ca"}}},
            {"inactive", closed},
            {"revoked", false},
            {"effective_date", "2011-04-12T09:31:07-07:00"},
            {"revoked_date", nullptr}};
        results.push_back(std::move(result));
    }
    auto count = static_cast<std::int64_t>(results.size());
    reply.body = json::serialize(json::object{{"total", count},
                                              {"page_size", 10},
                                              {"page", 1},
                                              {"first_index", count ? 1 : 0},
                                              {"last_index", count},
                                              {"next", nullptr},
                                              {"previous", nullptr},
                                              {"results", std::move(results)}});
    return reply;
}

StandInWorld::Reply StandInWorld::places(const std::string &method, const std::string &target,
                                         const std::string &apiKey, const std::string &body) const
{
    Reply reply;
    reply.contentType = "application/json; charset=UTF-8";
    auto error = [&](int code, const char *status, const char *message) {
        reply.status = code;
        reply.body = json::serialize(
            json::object{{"error", json::object{{"code", code}, {"message", message}, {"status", status}}}});
        return reply;
    };
    if (m_mapsKey.empty() || apiKey != m_mapsKey)
        return error(403, "PERMISSION_DENIED",
                     "Requests from this caller are blocked: the API key is missing or not valid.");
    auto path = target.substr(0, target.find('?'));
    if (method == "POST" && path == "/v1/places:searchText") {
        boost::system::error_code ec;
        auto asked = json::parse(body, ec);
        if (ec || !asked.is_object())
            return error(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
        auto query = stringAt(asked.get_object(), "textQuery");
        auto wanted = businessNameKey(query.substr(0, query.find(',')));
        json::array found;
        for (const auto &p : arrayAt(m_world, "places")) {
            if (!p.is_object() || !containsWords(businessNameKey(stringAt(p.get_object(), "name")), wanted))
                continue;
            json::object place{{"id", stringAt(p.get_object(), "id")},
                               {"displayName", json::object{{"text", stringAt(p.get_object(), "name")},
                                                            {"languageCode", "en"}}}};
            if (auto site = stringAt(p.get_object(), "website"); !site.empty())
                place["websiteUri"] = site;
            found.push_back(std::move(place));
        }
        reply.body = found.empty() ? "{}\n" : json::serialize(json::object{{"places", std::move(found)}});
        return reply;
    }
    const std::string prefix = "/v1/places/";
    if (method == "GET" && path.rfind(prefix, 0) == 0) {
        auto id = path.substr(prefix.size());
        for (const auto &p : arrayAt(m_world, "places")) {
            if (!p.is_object() || stringAt(p.get_object(), "id") != id)
                continue;
            json::object place{{"id", id}};
            if (auto phone = stringAt(p.get_object(), "phone"); !phone.empty()) {
                place["nationalPhoneNumber"] = phone;
                std::string digits;
                for (char c : phone)
                    if (c >= '0' && c <= '9')
                        digits.push_back(c);
                if (digits.size() == 10)
                    place["internationalPhoneNumber"] =
                        "+1 " + digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
            }
            reply.body = json::serialize(place);
            return reply;
        }
        return error(404, "NOT_FOUND", "Requested entity was not found.");
    }
    return error(404, "NOT_FOUND", "Method not found.");
}

StandInWorld::Reply StandInWorld::site(const std::string &host, const std::string &target) const
{
    Reply reply;
    const auto &sites = objectAt(m_world, "sites");
    const auto *entry = sites.if_contains(host);
    if (!entry || !entry->is_object()) {
        // No site of that name: the stand-in of a name that does not exist.
        reply.status = 404;
        reply.body = "<h1>Not Found</h1>";
        return reply;
    }
    const auto &site = entry->get_object();
    auto behaviour = stringAt(site, "behaviour");
    std::string path = target.substr(0, target.find('?'));
    if (behaviour == "never_answers") {
        reply.mode = ReplyMode::NeverAnswers;
        return reply;
    }
    if (path == "/robots.txt" && behaviour != "pages") {
        reply.status = 404;
        reply.body = "Not Found";
        return reply;
    }
    if (behaviour == "redirect") {
        reply.status = 302;
        reply.location = stringAt(site, "location");
        return reply;
    }
    if (behaviour == "redirect_loop") {
        reply.status = 302;
        reply.location = path == "/" ? "/welcome" : "/";
        return reply;
    }
    if (behaviour == "endless") {
        reply.mode = ReplyMode::Endless;
        return reply;
    }
    if (behaviour == "huge") {
        reply.mode = ReplyMode::Huge;
        return reply;
    }
    if (behaviour == "not_html") {
        reply.body = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR info@notapage.example.test 604-555-0100", 60);
        return reply;
    }
    std::string file = path == "/" ? "index.html" : path.substr(1);
    bool plain = !file.empty() && file.find("..") == std::string::npos && file.find('/') == std::string::npos;
    std::string content;
    if (plain && (readFile(m_folder + "/sites/" + host + "/" + file, content) ||
                  readFile(m_folder + "/sites/" + host + "/" + file + ".html", content))) {
        if (file == "robots.txt")
            reply.contentType = "text/plain";
        reply.body = std::move(content);
        return reply;
    }
    reply.status = 404;
    reply.body = "<html><body><h1>Page not found</h1></body></html>";
    return reply;
}

} // namespace gx::contacts
