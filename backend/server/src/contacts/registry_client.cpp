#include "contacts/registry_client.h"

#include "common/text.h"

#include <cctype>
#include <set>

#include <boost/json.hpp>
#include <boost/url.hpp>

namespace gx::contacts {
namespace {

namespace json = boost::json;

const json::array *arrayAt(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

std::string stringAt(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

} // namespace

std::string businessNameKey(std::string_view name)
{
    std::string words;
    for (unsigned char c : name)
        words.push_back(std::isalnum(c) ? static_cast<char>(std::tolower(c)) : (c == '&' ? '&' : ' '));
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < words.size()) {
        auto end = words.find(' ', start);
        if (end == std::string::npos)
            end = words.size();
        if (end > start)
            parts.push_back(words.substr(start, end - start));
        start = end + 1;
    }
    static const std::set<std::string> legalEndings{
        "ltd", "limited", "inc", "incorporated", "corp", "corporation", "co", "company", "llp", "lp", "ulc"};
    while (!parts.empty() && legalEndings.count(parts.back()))
        parts.pop_back();
    std::string key;
    for (const auto &p : parts)
        key += (key.empty() ? "" : " ") + p;
    return key;
}

RegistryAnswer searchRegistry(const GuardedFetcher &fetcher, const std::string &base, const std::string &name)
{
    RegistryAnswer answer;
    if (name.size() < 2 || name.size() > 200) {
        answer.problem = "The registry is asked only for names of 2 to 200 characters.";
        return answer;
    }
    boost::urls::url url(base);
    url.set_path(url.path() + (url.path().empty() || url.path().back() != '/' ? "/" : "") +
                 "api/v4/search/topic");
    url.params().append({"q", name});
    url.params().append({"inactive", "any"});
    url.params().append({"latest", "true"});
    url.params().append({"revoked", "false"});
    FetchRequest request;
    request.url = std::string(url.buffer());
    request.headers = {"Accept: application/json"};
    FetchLimits limits;
    limits.maxBytes = 1024 * 1024;
    limits.timeout = std::chrono::seconds(10);
    auto fetched = fetcher.fetch(request, limits);
    if (auto *failed = std::get_if<FetchFailure>(&fetched)) {
        answer.problem = "The registry could not be asked: " + failed->sentence;
        answer.mayPass = failed->fault == FetchFault::Unreachable || failed->fault == FetchFault::TimedOut;
        return answer;
    }
    const auto &got = std::get<FetchAnswer>(fetched);
    if (got.status != 200) {
        answer.problem = "The registry answered with status " + std::to_string(got.status) + ".";
        answer.mayPass = got.status >= 500 || got.status == 429;
        return answer;
    }
    boost::system::error_code ec;
    auto parsed = json::parse(text::validUtf8(got.body), ec);
    const json::array *results = nullptr;
    if (!ec && parsed.is_object())
        results = arrayAt(parsed.get_object(), "results");
    if (!results) {
        answer.problem =
            "The registry's answer was not in its usual form, so the builder's status is not known.";
        return answer;
    }
    const auto wanted = businessNameKey(name);
    for (const auto &entry : *results) {
        if (!entry.is_object())
            continue;
        const auto &o = entry.get_object();
        std::string registered;
        if (const auto *names = arrayAt(o, "names"))
            for (const auto &n : *names)
                if (n.is_object() &&
                    (stringAt(n.get_object(), "type") == "entity_name" || registered.empty()))
                    if (auto t = stringAt(n.get_object(), "text"); !t.empty())
                        registered = t;
        if (registered.empty() || businessNameKey(registered) != wanted)
            continue;
        std::string status;
        if (const auto *attributes = arrayAt(o, "attributes"))
            for (const auto &a : *attributes)
                if (a.is_object() && stringAt(a.get_object(), "type") == "entity_status")
                    status = stringAt(a.get_object(), "value");
        const auto *inactive = o.if_contains("inactive");
        bool closed = (inactive && inactive->is_bool() && inactive->get_bool()) || status == "HIS";
        answer.legalStatus =
            closed ? "historical" : (status == "ACT" || status.empty() ? "active" : "unknown");
        answer.registeredName = registered.substr(0, 300);
        auto id = stringAt(o, "source_id");
        bool plainId = !id.empty() && id.size() <= 40;
        for (unsigned char c : id)
            plainId = plainId && std::isalnum(c);
        if (plainId)
            answer.registryId = id;
        return answer;
    }
    return answer;
}

} // namespace gx::contacts
