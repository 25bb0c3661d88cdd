#include "office/backend_call.h"

#include "db/pool.h"
#include "db/transaction.h"

#include <boost/asio/ip/address.hpp>
#include <boost/json.hpp>

namespace gx::office {

namespace json = boost::json;

std::variant<json::object, http::ApiError> callAsBackend(Services &services, const http::Request &request,
                                                         const std::string &sql, const db::Params &params)
{
    auto lease = services.pool.acquire();
    if (!lease)
        return http::noConnection(http::Service::Function, services.pool);
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = request.method;
    settings.path = request.path;
    db::Transaction tx(**lease);
    auto ran = tx.run(settings, sql, params, true);
    if (auto *err = std::get_if<db::DbError>(&ran))
        return http::databaseError(http::Service::Function, *err);
    const auto &result = std::get<db::Result>(ran);
    boost::system::error_code ec;
    json::value answer;
    if (PQntuples(result.get()) == 1 && !PQgetisnull(result.get(), 0, 0))
        answer = json::parse(PQgetvalue(result.get(), 0, 0), ec);
    if (ec || !answer.is_object())
        return http::serverFault(http::Service::Function, "the database answered no object");
    return std::move(answer.as_object());
}

std::variant<json::object, http::ApiError> readObject(const http::Request &request,
                                                      const std::string &expected)
{
    if (request.method != "POST")
        return http::ApiError(405, "405", "Send it with POST.");
    boost::system::error_code ec;
    auto parsed = json::parse(request.body, ec);
    if (ec || !parsed.is_object())
        return http::ApiError(400, "22023", "Send a JSON object with " + expected + ".");
    return std::move(parsed.as_object());
}

std::string textField(const json::object &object, std::string_view key)
{
    const auto *value = object.if_contains(key);
    return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

bool fromThisComputer(const http::Request &request)
{
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(request.peer, ec);
    if (ec)
        return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

} // namespace gx::office
