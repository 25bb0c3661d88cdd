#include "mail/smtp_relay.h"

#include <cstring>
#include <mutex>

#include <curl/curl.h>

namespace gx::mail {
namespace {

struct Upload
{
    const std::string *text;
    std::size_t at = 0;
};

std::size_t readUpload(char *buffer, std::size_t size, std::size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    std::size_t room = size * count;
    std::size_t left = upload->text->size() - upload->at;
    std::size_t n = std::min(room, left);
    std::memcpy(buffer, upload->text->data() + upload->at, n);
    upload->at += n;
    return n;
}

// The relay's answers, as libcurl's trace hands them over; what libcurl
// sends (the AUTH line among it) is never looked at.
struct Answers
{
    std::string last;
};

int onTrace(CURL *, curl_infotype type, char *data, std::size_t size, void *user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty())
        static_cast<Answers *>(user)->last = line.substr(0, 300);
    return 0;
}

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct RecipientList
{
    curl_slist *list = nullptr;
    ~RecipientList() { curl_slist_free_all(list); }
};

} // namespace

struct SmtpRelay::Handle
{
    CURL *curl = nullptr;
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

std::string relayMessageId(const std::string &answer)
{
    static const std::string marker = "queued as ";
    auto at = answer.find(marker);
    if (at != std::string::npos) {
        auto start = at + marker.size();
        auto end = answer.find_first_of(" \t;,)", start);
        auto id = answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!id.empty())
            return id.substr(0, 200);
    }
    // "250 2.0.0 Ok" without an id: the answer itself, after its code.
    auto text = answer.size() > 4 ? answer.substr(4) : answer;
    return text.empty() ? std::string("accepted") : text.substr(0, 200);
}

SmtpRelay::SmtpRelay(RelaySettings settings, std::string envelopeFrom)
    : m_settings(std::move(settings)), m_envelopeFrom(std::move(envelopeFrom)),
      m_handle(std::make_unique<Handle>())
{
    initOnce();
}

SmtpRelay::~SmtpRelay() = default;

SendOutcome SmtpRelay::send(const OutgoingMail &mail, const std::string &rendered)
{
    if (!m_handle->curl)
        m_handle->curl = curl_easy_init();
    CURL *curl = m_handle->curl;
    if (!curl)
        return {SendOutcome::Result::Retry, "", "The mail client could not start."};
    bool implicitTls = m_settings.tls == RelayTls::Implicit;
    std::string host = m_settings.host.find(':') != std::string::npos && m_settings.host.front() != '['
                           ? "[" + m_settings.host + "]"
                           : m_settings.host;
    std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + host + ":" +
                      std::to_string(m_settings.port) + "/" + domainOf(m_envelopeFrom);
    Upload upload{&rendered};
    Answers answers;
    RecipientList recipients;
    recipients.list = curl_slist_append(nullptr, ("<" + mail.to.email + ">").c_str());
    char problem[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     m_settings.tls == RelayTls::None ? static_cast<long>(CURLUSESSL_NONE)
                                                      : static_cast<long>(CURLUSESSL_ALL));
    if (!m_settings.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_settings.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_settings.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + m_envelopeFrom + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(rendered.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_settings.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_settings.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, problem);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onTrace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &answers);

    CURLcode code = curl_easy_perform(curl);
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    // The list and the buffers are this call's; the handle keeps only the connection.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);

    if (code == CURLE_OK)
        return {SendOutcome::Result::Sent, relayMessageId(answers.last), ""};
    bool answered = reply >= 200 && !answers.last.empty();
    std::string why = answered ? "The relay answered: " + answers.last
                               : std::string("The relay could not be reached: ") +
                                     (problem[0] ? problem : curl_easy_strerror(code)) + ".";
    // A refusal of the login is the office's settings, not this message:
    // it is tried again once the settings are put right.
    bool refused = reply >= 500 && reply < 600 && code != CURLE_LOGIN_DENIED;
    return {refused ? SendOutcome::Result::Refused : SendOutcome::Result::Retry, "", why};
}

} // namespace gx::mail
