#include "permits/feed_fetch.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace gx::permits {
namespace {

struct CurlFree
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

struct Sink
{
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    std::size_t n = size * count;
    if (sink->body.size() + n > sink->maxBytes) {
        sink->tooLarge = true;
        return 0; // stops the transfer
    }
    sink->body.append(data, n);
    return n;
}

std::once_flag g_init;

} // namespace

void initFetching()
{
    std::call_once(g_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::variant<Fetched, std::string> fetchFeed(const std::string &url, const FetchLimits &limits)
{
    initFetching();
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
        return std::string("The feed's address is not an http or https address.");
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return std::string("The feed could not be read: no HTTP client could be made.");
    Sink sink;
    sink.maxBytes = limits.maxBytes;
    char problem[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Gantrex permit feed reader");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, problem);
    CURLcode code = curl_easy_perform(curl.get());
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return "The feed's file is larger than " + std::to_string(limits.maxBytes / (1024 * 1024)) + " MB.";
    if (code == CURLE_OPERATION_TIMEDOUT)
        return std::string("The feed did not answer in time.");
    if (code == CURLE_PARTIAL_FILE)
        return std::string("The feed's file was cut short.");
    if (code != CURLE_OK)
        return std::string("The feed could not be read: ") +
               (problem[0] ? problem : curl_easy_strerror(code)) + ".";
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return "The feed answered with status " + std::to_string(status) + ".";
    Fetched out;
    out.body = std::move(sink.body);
    char *type = nullptr;
    if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        out.contentType = type;
    return out;
}

} // namespace gx::permits
