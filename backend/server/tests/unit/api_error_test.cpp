#include "db/pool.h"
#include "http/api_error.h"

#include <gtest/gtest.h>

namespace gx::http {
namespace {

db::DbError dbError(std::string sqlstate, std::string message,
                    std::optional<std::string> details = std::nullopt)
{
    return db::DbError{std::move(sqlstate), std::move(message), std::move(details), std::nullopt};
}

std::string header(const Response &response, const std::string &name)
{
    for (const auto &[key, value] : response.headers)
        if (key == name)
            return value;
    return "(none)";
}

Request datedAuthClient()
{
    Request request;
    request.headers.emplace_back("x-supabase-api-version", "2024-01-01");
    return request;
}

const std::string gone = "The database cannot be reached right now. Try again in a moment.";

struct Case
{
    const char *what;
    Service service;
    ApiError error;
    Request request;
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // "(none)": must be absent
};

// What each service's clients read, for a refusal, the database gone and a
// fault of the server.
TEST(ApiErrorTest, EachServiceAnswersInItsOwnShape)
{
    const Case cases[] = {
        {"rest: a right denied to the anonymous role",
         Service::Rest,
         databaseError(Service::Rest, dbError("42501", "permission denied for table projects"), true),
         {},
         401,
         R"({"code":"42501","message":"permission denied for table projects","details":null,"hint":null})",
         {{"WWW-Authenticate", "Bearer"}}},
        {"rest: a right denied to a signed-in role",
         Service::Rest,
         databaseError(Service::Rest, dbError("42501", "permission denied for table projects"), false),
         {},
         403,
         R"({"code":"42501","message":"permission denied for table projects","details":null,"hint":null})",
         {{"WWW-Authenticate", "(none)"}}},
        {"rest: a key conflict never quotes the row in the way",
         Service::Rest,
         databaseError(Service::Rest,
                       dbError("23505", "duplicate key value violates unique constraint \"projects_pkey\"",
                               "Key (id)=(7) already exists.")),
         {},
         409,
         R"({"code":"23505","message":"duplicate key value violates unique constraint \"projects_pkey\"","details":null,"hint":null})",
         {}},
        {"rest: a custom status from PT402",
         Service::Rest,
         databaseError(Service::Rest,
                       db::DbError{"PT402", "Payment Required", "Quota exceeded", "Upgrade your plan"}),
         {},
         402,
         R"({"code":"PT402","message":"Payment Required","details":"Quota exceeded","hint":"Upgrade your plan"})",
         {}},
        {"rest: a token that did not verify",
         Service::Rest,
         ApiError(401, "PGRST301", "JWT expired"),
         {},
         401,
         R"({"code":"PGRST301","message":"JWT expired","details":null,"hint":null})",
         {{"WWW-Authenticate", R"(Bearer error="invalid_token", error_description="JWT expired")"}}},
        {"rest: the database gone",
         Service::Rest,
         databaseError(Service::Rest, dbError("08006", "server closed the connection unexpectedly")),
         {},
         503,
         R"({"code":"PGRST001","message":")" + gone + R"(","details":null,"hint":null})",
         {{"Retry-After", "5"}}},
        {"rest: a fault",
         Service::Rest,
         serverFault(Service::Rest, "a handler failed"),
         {},
         500,
         R"({"code":"PGRSTX00","message":"Internal server error","details":null,"hint":null})",
         {{"Retry-After", "(none)"}}},

        {"auth: a refusal to a client that sends its API version",
         Service::Auth,
         ApiError(400, "invalid_credentials", "Invalid login credentials"),
         datedAuthClient(),
         400,
         R"({"code":"invalid_credentials","message":"Invalid login credentials"})",
         {{"X-Supabase-Api-Version", "2024-01-01"}, {"x-sb-error-code", "invalid_credentials"}}},
        {"auth: a refusal to an older client",
         Service::Auth,
         ApiError(422, "otp_disabled", "Signups not allowed for otp"),
         {},
         422,
         R"({"code":422,"error_code":"otp_disabled","msg":"Signups not allowed for otp"})",
         {{"X-Supabase-Api-Version", "(none)"}, {"x-sb-error-code", "otp_disabled"}}},
        {"auth: the database gone",
         Service::Auth,
         databaseError(Service::Auth,
                       dbError("57P01", "terminating connection due to administrator command")),
         datedAuthClient(),
         503,
         R"({"code":"unexpected_failure","message":")" + gone + R"("})",
         {{"Retry-After", "5"}}},
        {"auth: a database fault",
         Service::Auth,
         databaseError(Service::Auth, dbError("XX000", "cache lookup failed")),
         datedAuthClient(),
         500,
         R"({"code":"unexpected_failure","message":"Database error"})",
         {{"x-sb-error-code", "unexpected_failure"}}},
        {"auth: an OAuth path",
         Service::OAuth,
         ApiError(400, "invalid_request", "refresh_token required"),
         {},
         400,
         R"({"error":"invalid_request","error_description":"refresh_token required"})",
         {}},

        {"storage: a right denied is HTTP 400 with its meaning inside",
         Service::Storage,
         databaseError(Service::Storage, dbError("42501", "new row violates row-level security policy")),
         {},
         400,
         R"({"statusCode":"403","code":"AccessDenied","error":"Unauthorized","message":"new row violates row-level security policy"})",
         {}},
        {"storage: an upload to a name that exists",
         Service::Storage,
         databaseError(Service::Storage, dbError("23505", "duplicate key value")),
         {},
         400,
         R"({"statusCode":"409","code":"KeyAlreadyExists","error":"Duplicate","message":"The resource already exists"})",
         {}},
        {"storage: the database gone",
         Service::Storage,
         databaseError(Service::Storage, dbError("08001", "could not connect")),
         {},
         503,
         R"({"statusCode":"503","code":"DatabaseUnavailable","error":"DatabaseUnavailable","message":")" +
             gone + R"("})",
         {{"Retry-After", "5"}}},
        {"storage: a database fault",
         Service::Storage,
         databaseError(Service::Storage, dbError("XX000", "cache lookup failed")),
         {},
         500,
         R"({"statusCode":"500","code":"DatabaseError","error":"internal","message":"Database error"})",
         {}},

        {"function: a refusal keeps its SQLSTATE and sentence",
         Service::Function,
         databaseError(Service::Function, dbError("P0002", "This invite does not exist.")),
         {},
         404,
         R"({"error":"This invite does not exist.","code":"P0002"})",
         {}},
        {"function: the database gone",
         Service::Function,
         databaseError(Service::Function, dbError("08006", "connection lost")),
         {},
         503,
         R"({"error":")" + gone + R"(","code":"503"})",
         {{"Retry-After", "5"}}},
        {"function: a database fault",
         Service::Function,
         databaseError(Service::Function, dbError("42P01", "relation \"app.invites\" does not exist")),
         {},
         500,
         R"({"error":"Something went wrong on the server. Try again later.","code":"500"})",
         {}},

        {"gateway: no route",
         Service::Gateway,
         ApiError(404, "", "no Route matched with those values"),
         {},
         404,
         R"({"message":"no Route matched with those values"})",
         {{"sb-error-code", "(none)"}}},
        {"gateway: no key",
         Service::Gateway,
         ApiError(401, "", "No API key found in request", std::nullopt,
                  "No `apikey` request header or url param was found."),
         {},
         401,
         R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})",
         {}},
        {"gateway: the functions runtime refuses a token",
         Service::Gateway,
         ApiError(401, "401", "Invalid JWT"),
         {},
         401,
         R"({"code":401,"message":"Invalid JWT"})",
         {{"sb-error-code", "(none)"}}},
        {"gateway: an unknown function",
         Service::Gateway,
         ApiError(404, "NOT_FOUND", "Requested function was not found"),
         {},
         404,
         R"({"code":"NOT_FOUND","message":"Requested function was not found"})",
         {{"sb-error-code", "NOT_FOUND"}}},
        {"gateway: a method the functions runtime does not take has no body",
         Service::Gateway,
         ApiError(405, "", ""),
         {},
         405,
         "",
         {{"Content-Type", "(none)"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Response response;
        writeError(response, c.service, c.error, c.request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        if (!c.body.empty()) {
            EXPECT_EQ(header(response, "Content-Type"), "application/json; charset=utf-8");
        }
        for (const auto &[name, value] : c.headers)
            EXPECT_EQ(header(response, name), value) << name;
    }
}

// The log tells a refusal raised on purpose from a fault, and says what the
// fault was. Only REST shows the database's own text, as the hosted service
// does; the others keep it to the log.
TEST(ApiErrorTest, RefusalsAndFaultsAreToldApartForTheLog)
{
    const struct
    {
        Service service;
        db::DbError error;
        std::string refusal;
        bool fault;
    } cases[] = {
        {Service::Rest, dbError("P0002", "No such project."), "P0002", false}, // 500, yet no fault
        {Service::Rest, dbError("22023", "The name is too long."), "22023", false},
        {Service::Rest, dbError("XX000", "cache lookup failed"), "", true},
        {Service::Rest, dbError("08006", "connection lost"), "", false},
        {Service::Storage, dbError("XX000", "cache lookup failed"), "", true},
        {Service::Function, dbError("54000", "Too many open invites."), "54000", false},
        {Service::Function, dbError("42P01", "relation does not exist"), "", true},
        {Service::Auth, dbError("XX000", "cache lookup failed"), "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.sqlstate);
        Response response;
        writeError(response, c.service, databaseError(c.service, c.error), Request{});
        EXPECT_EQ(response.refusal, c.refusal);
        if (c.fault) {
            EXPECT_NE(response.fault.find(c.error.sqlstate + ": " + c.error.message), std::string::npos)
                << response.fault;
            if (c.service != Service::Rest) {
                EXPECT_EQ(response.body.find(c.error.message), std::string::npos) << response.body;
            }
        } else {
            EXPECT_EQ(response.fault, "");
        }
    }
}

TEST(ApiErrorTest, NoConnectionIsATimeOutUnlessTheDatabaseIsGone)
{
    db::Pool pool("postgresql:///gx?host=/nonexistent-gx-socket-folder", 1, 1000);
    Response busy;
    writeError(busy, Service::Rest, noConnection(Service::Rest, pool), Request{});
    EXPECT_EQ(busy.status, 504);
    EXPECT_NE(busy.body.find("PGRST003"), std::string::npos);
    EXPECT_EQ(header(busy, "Retry-After"), "(none)");

    ASSERT_EQ(pool.connect(), nullptr);
    ASSERT_TRUE(pool.unreachable());
    for (auto service : {Service::Rest, Service::Auth, Service::Storage, Service::Function}) {
        Response response;
        writeError(response, service, noConnection(service, pool), Request{});
        EXPECT_EQ(response.status, 503);
        EXPECT_NE(response.body.find(gone), std::string::npos) << response.body;
        EXPECT_EQ(header(response, "Retry-After"), "5");
    }
}

} // namespace
} // namespace gx::http
