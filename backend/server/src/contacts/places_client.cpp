#include "contacts/places_client.h"

#include "common/json_util.h"
#include "common/text.h"
#include "contacts/registry_client.h"

#include <cctype>

#include <boost/json.hpp>

namespace gx::contacts {
namespace {

namespace json = boost::json;

std::string stringAt(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string withoutSlash(std::string base)
{
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

bool plainPlaceId(std::string_view id)
{
    if (id.size() < 10 || id.size() > 300)
        return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '_' && c != '-')
            return false;
    return true;
}

Place findPlace(const GuardedFetcher &fetcher, const std::string &base, const std::string &key,
                const std::string &name)
{
    Place place;
    FetchRequest request;
    request.method = "POST";
    request.url = withoutSlash(base) + "/v1/places:searchText";
    request.headers = {"Content-Type: application/json", "X-Goog-Api-Key: " + key,
                       "X-Goog-FieldMask: places.id,places.displayName,places.websiteUri"};
    request.body = "{\"textQuery\":" + jsonString(name + ", British Columbia") + ",\"regionCode\":\"CA\"}";
    FetchLimits limits;
    limits.maxBytes = 512 * 1024;
    limits.timeout = std::chrono::seconds(10);
    auto fetched = fetcher.fetch(request, limits);
    if (auto *failed = std::get_if<FetchFailure>(&fetched)) {
        place.problem = "The maps service could not be asked: " + failed->sentence;
        place.mayPass = failed->fault == FetchFault::Unreachable || failed->fault == FetchFault::TimedOut;
        return place;
    }
    const auto &got = std::get<FetchAnswer>(fetched);
    if (got.status != 200) {
        place.problem = "The maps service answered with status " + std::to_string(got.status) + ".";
        place.mayPass = got.status >= 500 || got.status == 429;
        return place;
    }
    boost::system::error_code ec;
    auto parsed = json::parse(text::validUtf8(got.body), ec);
    if (ec || !parsed.is_object()) {
        place.problem = "The maps service's answer was not in its usual form.";
        return place;
    }
    const auto *places = parsed.get_object().if_contains("places");
    if (!places || !places->is_array())
        return place; // no place of that name
    const auto wanted = businessNameKey(name);
    for (const auto &p : places->get_array()) {
        if (!p.is_object())
            continue;
        const auto &o = p.get_object();
        std::string shown;
        if (const auto *d = o.if_contains("displayName"); d && d->is_object())
            shown = stringAt(d->get_object(), "text");
        if (businessNameKey(shown) != wanted)
            continue;
        auto id = stringAt(o, "id");
        if (plainPlaceId(id))
            place.placeId = id;
        auto site = stringAt(o, "websiteUri");
        if (std::holds_alternative<WebAddress>(checkWebAddress(site)))
            place.website = site;
        return place;
    }
    return place;
}

std::variant<std::optional<std::string>, std::string>
placePhone(const GuardedFetcher &fetcher, const std::string &base, const std::string &key,
           const std::string &placeId, std::chrono::milliseconds limit)
{
    if (!plainPlaceId(placeId))
        return std::string("The place id is not one the maps service gives.");
    FetchRequest request;
    request.url = withoutSlash(base) + "/v1/places/" + placeId;
    request.headers = {"X-Goog-Api-Key: " + key,
                       "X-Goog-FieldMask: nationalPhoneNumber,internationalPhoneNumber"};
    FetchLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.timeout = limit;
    auto fetched = fetcher.fetch(request, limits);
    if (auto *failed = std::get_if<FetchFailure>(&fetched))
        return "The maps service could not be asked: " + failed->sentence;
    const auto &got = std::get<FetchAnswer>(fetched);
    if (got.status == 404)
        return std::optional<std::string>();
    if (got.status != 200)
        return "The maps service answered with status " + std::to_string(got.status) + ".";
    boost::system::error_code ec;
    auto parsed = json::parse(text::validUtf8(got.body), ec);
    if (ec || !parsed.is_object())
        return std::string("The maps service's answer was not in its usual form.");
    const auto &o = parsed.get_object();
    auto phone = stringAt(o, "nationalPhoneNumber");
    if (phone.empty())
        phone = stringAt(o, "internationalPhoneNumber");
    if (phone.empty() || phone.size() > 40)
        return std::optional<std::string>();
    return std::optional<std::string>(phone);
}

} // namespace gx::contacts
