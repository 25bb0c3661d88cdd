#include "functions/send_invite.h"

#include "common/text.h"
#include "db/pool.h"
#include "http/api_error.h"
#include "mail/outbox.h"

#include <boost/json.hpp>

namespace gx::functions {
namespace {

namespace json = boost::json;

std::string roleLabel(std::string_view role)
{
    if (role == "owner")
        return "Owner";
    if (role == "office")
        return "Office";
    if (role == "foreman")
        return "Foreman";
    if (role == "worker")
        return "Crew (worker)";
    return std::string(role);
}

std::string field(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

struct InviteCall
{
    std::string tenantId;
    std::string inviteId;
    std::string token;
};

// The body's three fields, or the sentence saying what is wrong with it.
std::variant<InviteCall, std::string> readCall(const std::string &body)
{
    boost::system::error_code ec;
    auto parsed = json::parse(body, ec);
    if (ec || !parsed.is_object())
        return std::string("Send a JSON object with tenant_id, invite_id and token.");
    const auto &o = parsed.as_object();
    InviteCall call{text::lowerAscii(field(o, "tenant_id")), text::lowerAscii(field(o, "invite_id")),
                    field(o, "token")};
    if (!text::looksLikeUuid(call.tenantId) || !text::looksLikeUuid(call.inviteId))
        return std::string("The tenant_id and invite_id must be ids.");
    if (call.token.empty() || call.token.size() > 200)
        return std::string("The token must be the invite's link token.");
    return call;
}

std::string inviteMessage(const json::object &invite, const std::string &link)
{
    return "Hello " + field(invite, "display_name") + ",\r\n\r\n" + "You are invited to join " +
           field(invite, "company") + " on Gantrex as " + roleLabel(field(invite, "role")) + ".\r\n\r\n" +
           "Open this link to join:\r\n" + link + "\r\n\r\n" + "The link works once, until " +
           field(invite, "expires_on") +
           ". If you did not expect this invitation, you can ignore this message.\r\n";
}

} // namespace

void sendInvite(Services &services, const Identity &who, const http::Request &request,
                http::Response &response)
{
    auto fail = [&](const http::ApiError &error) {
        http::writeError(response, http::Service::Function, error, request);
    };
    if (request.method != "POST")
        return fail(http::ApiError(405, "405", "Send the invite with POST."));
    if (who.anonymous || who.claims.sub.empty())
        return fail(http::ApiError(401, "42501", "Sign in first, then send the invite again."));
    auto call = readCall(request.body);
    if (auto *problem = std::get_if<std::string>(&call))
        return fail(http::ApiError(400, "22023", *problem));
    const auto &c = std::get<InviteCall>(call);

    auto lease = services.pool.acquire();
    if (!lease)
        return fail(http::noConnection(http::Service::Function, services.pool));
    // As the backend's own role, but only while the caller's session lives.
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = request.method;
    settings.path = request.path;
    if (!who.claims.sessionId.empty())
        settings.sessionId = who.claims.sessionId;
    db::Transaction tx(**lease);
    auto ran = tx.run(settings, "select app.invite_send($1::uuid, $2::uuid, $3::uuid, $4)::text",
                      {who.claims.sub, c.tenantId, c.inviteId, c.token}, false);
    if (auto *err = std::get_if<db::DbError>(&ran))
        return fail(http::databaseError(http::Service::Function, *err));
    const auto &result = std::get<db::Result>(ran);
    boost::system::error_code ec;
    json::value invite;
    if (PQntuples(result.get()) == 1 && !PQgetisnull(result.get(), 0, 0))
        invite = json::parse(PQgetvalue(result.get(), 0, 0), ec);
    if (ec || !invite.is_object() || field(invite.as_object(), "email").empty())
        return fail(http::serverFault(http::Service::Function, "the database answered no invite to send"));

    // The answer carries the very link the e-mail does: the page's own
    // address can be one nobody else can open (the desktop program's).
    std::string link = services.config.inviteLinkBase + "/#invite=" + c.token;
    auto answer = [&](bool sent) {
        json::object body;
        body["sent"] = sent;
        body["link"] = link;
        response.json(200, json::serialize(body));
    };
    // Test mode checks everything and sends nothing, so nothing is recorded.
    if (services.config.functionsTestMode) {
        tx.rollback();
        return answer(false);
    }
    const auto &o = invite.as_object();
    auto sent = services.outbox.send(services.outbox.systemMail(
        "invite", field(o, "email"), "You are invited to join " + field(o, "company") + " on Gantrex",
        inviteMessage(o, link)));
    if (sent.result != mail::SendOutcome::Result::Sent) {
        tx.rollback();
        auto failed =
            http::serverFault(http::Service::Function, "the invitation could not be sent: " + sent.problem);
        failed.code = "send_failed";
        failed.message = "The e-mail could not be sent. Try again later.";
        return fail(failed);
    }
    if (auto err = tx.commit())
        return fail(http::databaseError(http::Service::Function, *err));
    answer(true);
}

} // namespace gx::functions
