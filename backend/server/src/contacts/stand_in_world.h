#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/value.hpp>

namespace gx::contacts {

// The outside world of the contact search, as local stand-ins that answer
// in each service's own format (these machines reach none of them): BC's
// registry search, the maps place service and the builders' websites,
// from a folder (`world.json` and `sites/<host>/` pages), all served by one
// HTTP server on 127.0.0.1 that tells them apart by the Host header, and
// the DNS names they need. The local backend starts it for development,
// and the tests for themselves.
//
// world.json:
//   registry: [{source_id, name, status ("ACT" or "HIS")}]; a name whose
//     entry has "odd_answer": true makes the registry answer in another shape
//   places: [{id, name, website, phone}]
//   sites: {host: {behaviour}}; behaviour "pages" (default: files under
//     sites/<host>/, "/" is index.html, "/x" is x.html), "redirect" (with
//     "location"), "redirect_loop", "never_answers", "endless", "huge"
//     (50 MB), "not_html"
//   mail_domains: [domain]: domains with a mail server
//   dns: {name: address}: names that resolve (to loopback or private nets)
class StandInWorld
{
public:
    // The hosts whose answers come from here, for the fetcher's stand-in map.
    static constexpr const char *registryHost = "registry.orgbook.example.test";
    static constexpr const char *placesHost = "places.maps.example.test";

    StandInWorld(std::string folder, std::string mapsKey);
    ~StandInWorld();
    StandInWorld(const StandInWorld &) = delete;
    StandInWorld &operator=(const StandInWorld &) = delete;

    // Reads the folder and listens; answers the sentence why not, or empty.
    std::string start();
    void stop();

    // "127.0.0.1:port" of the HTTP server.
    const std::string &endpoint() const { return m_endpoint; }
    // Every host name the HTTP server answers for.
    std::set<std::string> hosts() const;
    std::map<std::string, std::string> dnsAddresses() const { return m_dns; }
    std::set<std::string> mailDomains() const { return m_mailDomains; }
    // Requests answered so far, per host (for tests of pauses and robots).
    int requestsTo(const std::string &host) const;

private:
    struct Reply;
    void acceptLoop();
    void serveConnection(boost::asio::ip::tcp::socket socket);
    Reply answer(const std::string &method, const std::string &host, const std::string &target,
                 const std::string &apiKey, const std::string &body) const;
    Reply registry(const std::string &target) const;
    Reply places(const std::string &method, const std::string &target, const std::string &apiKey,
                 const std::string &body) const;
    Reply site(const std::string &host, const std::string &target) const;

    std::string m_folder;
    std::string m_mapsKey;
    boost::json::value m_world;
    std::map<std::string, std::string> m_dns;
    std::set<std::string> m_mailDomains;
    std::set<std::string> m_siteHosts;
    std::string m_endpoint;
    boost::asio::io_context m_ioc;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::atomic<bool> m_stopping = false;
    mutable std::mutex m_countMutex;
    mutable std::map<std::string, int> m_requests;
};

} // namespace gx::contacts
