#include "functions/google_phone.h"

#include "common/log.h"
#include "common/text.h"
#include "contacts/contact_services.h"
#include "db/pool.h"
#include "http/api_error.h"

#include <memory>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>

namespace gx::functions {
namespace {

namespace json = boost::json;

std::string field(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Waits for the maps service without holding the event loop: the request
// is suspended until the worker's answer is posted back to its loop.
contacts::ContactServices::PhoneAnswer askSuspended(contacts::ContactServices &contacts,
                                                    const std::string &placeId)
{
    auto *request = db::currentRequest();
    auto answer = std::make_shared<contacts::ContactServices::PhoneAnswer>(std::string("no answer"));
    if (!request) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        contacts.askPlacePhone(placeId, [&](contacts::ContactServices::PhoneAnswer got) {
            std::lock_guard lock(m);
            *answer = std::move(got);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
        return *answer;
    }
    auto executor = request->yield.get_executor();
    auto timer = std::make_shared<boost::asio::steady_timer>(executor, std::chrono::seconds(30));
    contacts.askPlacePhone(placeId, [timer, answer, executor](contacts::ContactServices::PhoneAnswer got) {
        boost::asio::post(executor, [timer, answer, got = std::move(got)]() mutable {
            *answer = std::move(got);
            timer->cancel();
        });
    });
    boost::system::error_code ec;
    timer->async_wait(request->yield[ec]);
    db::resumeRequest(request);
    return *answer;
}

} // namespace

void googlePhone(Services &services, const Identity &who, const http::Request &request,
                 http::Response &response)
{
    auto fail = [&](const http::ApiError &error) {
        http::writeError(response, http::Service::Function, error, request);
    };
    auto noPhone = [&] { response.json(200, R"({"phone":null})"); };
    if (request.method != "POST")
        return fail(http::ApiError(405, "405", "Ask for the phone with POST."));
    if (who.anonymous || who.claims.sub.empty())
        return fail(http::ApiError(401, "42501", "Sign in first."));
    boost::system::error_code ec;
    auto body = json::parse(request.body, ec);
    if (ec || !body.is_object())
        return fail(http::ApiError(400, "22023", "Send a JSON object with tenant_id and lead_id."));
    auto tenant = text::lowerAscii(field(body.get_object(), "tenant_id"));
    auto lead = text::lowerAscii(field(body.get_object(), "lead_id"));
    if (!text::looksLikeUuid(tenant) || !text::looksLikeUuid(lead))
        return fail(http::ApiError(400, "22023", "The tenant_id and lead_id must be ids."));

    // As the caller: the lead function checks the company and the role.
    auto read = services.pool.read(
        settingsOf(who, request, db::Access::ReadOnly),
        "select (public.crm_lead_enrichment($1::uuid, $2::uuid) #>> '{builder,place_id}')", {tenant, lead});
    if (std::holds_alternative<db::NoConnection>(read))
        return fail(http::noConnection(http::Service::Function, services.pool));
    if (auto *err = std::get_if<db::DbError>(&read))
        return fail(http::databaseError(http::Service::Function, *err));
    const auto &result = std::get<db::Result>(read);
    if (PQntuples(result.get()) != 1 || PQgetisnull(result.get(), 0, 0))
        return noPhone();
    std::string placeId = PQgetvalue(result.get(), 0, 0);
    if (!services.contacts || !services.contacts->mapsOn())
        return noPhone();

    auto answer = askSuspended(*services.contacts, placeId);
    if (auto *problem = std::get_if<std::string>(&answer)) {
        logLimited("google-phone", "google-phone: " + *problem);
        auto failed =
            http::ApiError(502, "maps_unavailable", "The maps service did not give a phone number now.");
        return fail(failed);
    }
    const auto &phone = std::get<std::optional<std::string>>(answer);
    if (!phone)
        return noPhone();
    response.json(200, json::serialize(json::object{{"phone", text::validUtf8(*phone)}}));
}

} // namespace gx::functions
