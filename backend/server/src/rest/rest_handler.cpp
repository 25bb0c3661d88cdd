#include "rest/rest_handler.h"

#include "common/json_util.h"
#include "common/log.h"
#include "http/path.h"
#include "rest/query_builder.h"
#include "rest/rest_errors.h"
#include "rest/rpc_handler.h"

#include <charconv>

#include <boost/json.hpp>

namespace gx::rest {
namespace {

namespace json = boost::json;

struct Preferences
{
    std::optional<std::string> returnMode; // minimal, representation, headers-only
    bool countExact = false;
    std::string applied;
};

// Prefer may come several times and hold several comma-separated items;
// the first of each kind wins and unknown ones are ignored.
Preferences readPreferences(const http::Request &request)
{
    Preferences prefs;
    bool countSeen = false;
    std::vector<std::string> applied;
    for (auto value : request.headerValues("prefer")) {
        std::size_t start = 0;
        while (start <= value.size()) {
            auto comma = value.find(',', start);
            if (comma == std::string_view::npos)
                comma = value.size();
            auto item = value.substr(start, comma - start);
            while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
                item.remove_prefix(1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                item.remove_suffix(1);
            if ((item == "return=minimal" || item == "return=representation" ||
                 item == "return=headers-only") &&
                !prefs.returnMode) {
                prefs.returnMode = std::string(item.substr(7));
                applied.emplace_back(item);
            } else if (item.rfind("count=", 0) == 0 && !countSeen) {
                countSeen = true;
                // planned and estimated counts are exact here: the tables are small
                if (item == "count=exact" || item == "count=planned" || item == "count=estimated") {
                    prefs.countExact = true;
                    applied.emplace_back(item);
                }
            }
            start = comma + 1;
        }
    }
    for (const auto &a : applied)
        prefs.applied += (prefs.applied.empty() ? "" : ", ") + a;
    return prefs;
}

http::ApiError invalidJson()
{
    return http::ApiError(400, "PGRST102", "Empty or invalid json");
}

http::ApiError invalidPath()
{
    return http::ApiError(404, "PGRST125", "Invalid path specified in request URL");
}

bool wantsSingleObject(const http::Request &request)
{
    return request.header("accept").find("application/vnd.pgrst.object") != std::string_view::npos;
}

// Strips the outer brackets of a one-element JSON array text.
std::optional<std::string> singleObject(const std::string &arrayText, long rows)
{
    if (rows != 1)
        return std::nullopt;
    boost::system::error_code ec;
    json::value parsed = json::parse(arrayText, ec);
    if (ec || !parsed.is_array() || parsed.as_array().size() != 1)
        return std::nullopt;
    return json::serialize(parsed.as_array()[0]);
}

http::ApiError notSingular(long rows)
{
    return http::ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                          "The result contains " + std::to_string(rows) + " rows");
}

std::string contentRange(std::int64_t lower, long rows, std::optional<std::int64_t> total)
{
    std::int64_t upper = lower + rows - 1;
    std::string range =
        (total && *total == 0) || lower > upper ? "*" : std::to_string(lower) + "-" + std::to_string(upper);
    return range + "/" + (total ? std::to_string(*total) : "*");
}

template <typename Number> bool wholeNumber(std::string_view text, Number &out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

struct Outcome
{
    std::string body;
    long rows = 0;
    std::optional<std::int64_t> total;
};

// Runs one statement in the request's transaction. Answers false after
// writing the error answer.
bool run(Services &services, const Identity &who, const http::Request &request, http::Response &response,
         const Statement &statement, bool readOnly, bool rollbackUnlessSingle, Outcome &out)
{
    auto settings = settingsOf(who, request, readOnly ? db::Access::ReadOnly : db::Access::ReadWrite);
    // A read goes with whatever other reads are waiting; a write has a
    // connection to itself.
    bool batched = readOnly && !rollbackUnlessSingle;
    std::optional<db::Lease> lease = batched ? std::nullopt : services.pool.acquire();
    std::optional<db::Transaction> tx;
    std::variant<db::Result, db::DbError, db::NoConnection> ran;
    if (batched) {
        ran = services.pool.read(settings, statement.sql, statement.params);
    } else if (lease) {
        tx.emplace(**lease);
        // One round trip; the commit goes along unless the row count decides it.
        auto result = tx->run(settings, statement.sql, statement.params, !rollbackUnlessSingle);
        if (auto *err = std::get_if<db::DbError>(&result))
            ran = std::move(*err);
        else
            ran = std::move(std::get<db::Result>(result));
    } else {
        ran = db::NoConnection{};
    }
    if (std::holds_alternative<db::NoConnection>(ran)) {
        answerError(response, request, http::noConnection(http::Service::Rest, services.pool));
        return false;
    }
    if (auto *err = std::get_if<db::DbError>(&ran)) {
        answerError(response, request, http::databaseError(http::Service::Rest, *err, who.anonymous));
        return false;
    }
    db::Result result = std::move(std::get<db::Result>(ran));
    bool understood = true;
    if (statement.returnsRows) {
        int fields = (statement.counted ? 3 : 2) + (statement.sized ? 1 : 0);
        if (statement.sized && PQntuples(result.get()) == 1 && PQnfields(result.get()) == fields &&
            PQgetisnull(result.get(), 0, 0) && !PQgetisnull(result.get(), 0, fields - 1)) {
            answerError(response, request, answerTooLarge());
            return false;
        }
        understood = PQntuples(result.get()) == 1 && PQnfields(result.get()) >= fields &&
                     !PQgetisnull(result.get(), 0, 0) &&
                     wholeNumber(PQgetvalue(result.get(), 0, 1), out.rows);
        if (understood)
            out.body = PQgetvalue(result.get(), 0, 0);
        std::int64_t total = 0;
        if (understood && statement.counted) {
            understood = wholeNumber(PQgetvalue(result.get(), 0, 2), total);
            out.total = total;
        }
    } else {
        const char *affected = PQcmdTuples(result.get());
        understood = !affected || !*affected || wholeNumber(affected, out.rows);
    }
    if (!understood) {
        answerError(response, request,
                    http::serverFault(http::Service::Rest,
                                      "the database answered a shape this server does not expect"));
        return false;
    }
    if (rollbackUnlessSingle && out.rows != 1) {
        tx->rollback();
        answerError(response, request, notSingular(out.rows));
        return false;
    }
    if (rollbackUnlessSingle) {
        if (auto err = tx->commit()) {
            answerError(response, request, http::databaseError(http::Service::Rest, *err, who.anonymous));
            return false;
        }
    }
    return true;
}

void handleRead(Services &services, const Identity &who, const http::Request &request,
                http::Response &response, const db::Catalogue &cat, const db::Table &table,
                const Query &query)
{
    Preferences prefs = readPreferences(request);
    auto built = buildRead(cat, table, query, prefs.countExact);
    if (auto *err = std::get_if<BuildError>(&built))
        return answerError(response, request, *err);
    Outcome out;
    if (!run(services, who, request, response, std::get<Statement>(built), true, false, out))
        return;
    std::int64_t lower = query.offset.value_or(0);
    int status = 200;
    if (out.total) {
        if (lower > *out.total) {
            answerError(response, request,
                        http::ApiError(416, "PGRST103", "Requested range not satisfiable",
                                       "An offset of " + std::to_string(lower) +
                                           " was requested, but there are only " +
                                           std::to_string(*out.total) + " rows."));
            response.set("Content-Range", "*/" + std::to_string(*out.total));
            return;
        }
        if (out.rows < *out.total)
            status = 206;
    }
    std::string body = std::move(out.body);
    if (wantsSingleObject(request)) {
        auto one = singleObject(body, out.rows);
        if (!one)
            return answerError(response, request, notSingular(out.rows));
        body = std::move(*one);
    }
    response.json(status, request.method == "HEAD" ? std::string() : std::move(body));
    response.set("Content-Range", contentRange(lower, out.rows, out.total));
    if (prefs.countExact)
        response.set("Preference-Applied", prefs.applied);
}

void handleWrite(Services &services, const Identity &who, const http::Request &request,
                 http::Response &response, const db::Catalogue &cat, const db::Table &table,
                 const Query &query)
{
    Preferences prefs = readPreferences(request);
    bool representation = prefs.returnMode && *prefs.returnMode == "representation";
    bool single = wantsSingleObject(request);
    json::value body;
    if (request.method != "DELETE") {
        boost::system::error_code ec;
        body = json::parse(request.body, ec);
        if (ec || !(body.is_object() || body.is_array()))
            return answerError(response, request, invalidJson());
    }
    Built<Statement> built = BuildError{};
    bool nothingToDo = false;
    if (request.method == "POST") {
        nothingToDo = body.is_array() && body.as_array().empty();
        built = buildInsert(cat, table, query, body, representation);
    } else if (request.method == "PATCH") {
        json::object patch;
        if (body.is_object()) {
            patch = body.as_object();
        } else if (body.as_array().size() == 1 && body.as_array()[0].is_object()) {
            patch = body.as_array()[0].as_object();
        } else if (!body.as_array().empty()) {
            return answerError(response, request, invalidJson());
        }
        nothingToDo = patch.empty();
        if (!nothingToDo)
            built = buildUpdate(cat, table, query, patch, representation);
    } else {
        built = buildDelete(cat, table, query, representation);
    }
    if (!nothingToDo)
        if (auto *err = std::get_if<BuildError>(&built))
            return answerError(response, request, *err);
    Outcome out;
    out.body = "[]";
    if (!nothingToDo &&
        !run(services, who, request, response, std::get<Statement>(built), false, single, out))
        return;
    if (nothingToDo && single)
        return answerError(response, request, notSingular(0));
    bool isInsert = request.method == "POST";
    if (representation) {
        std::string text = std::move(out.body);
        if (single)
            text = singleObject(text, out.rows).value_or("null");
        response.json(isInsert ? 201 : 200, std::move(text));
    } else {
        response.status = isInsert ? 201 : 204;
    }
    if (prefs.countExact)
        response.set("Content-Range", "*/" + std::to_string(out.rows));
    else if (request.method == "PATCH")
        response.set("Content-Range", contentRange(0, out.rows, std::nullopt));
    else
        response.set("Content-Range", "*/*");
    if (!prefs.applied.empty())
        response.set("Preference-Applied", prefs.applied);
}

} // namespace

void handleRest(Services &services, const Identity &who, const http::Request &request,
                http::Response &response, const std::string &rest)
{
    if (rest.rfind("rpc/", 0) == 0) {
        auto name = http::decodePathSegment(rest.substr(4));
        if (!name || name->empty() || name->find('/') != std::string::npos)
            return answerError(response, request, invalidPath());
        return handleRpc(services, who, request, response, *name);
    }
    auto tableName = http::decodePathSegment(rest);
    if (!tableName || tableName->empty() || tableName->find('/') != std::string::npos)
        return answerError(response, request, invalidPath());
    const std::string &method = request.method;
    if (method != "GET" && method != "HEAD" && method != "POST" && method != "PATCH" && method != "DELETE")
        return answerError(response, request,
                           http::ApiError(405, "PGRST117", "Unsupported HTTP method: " + method));
    auto parsed = parseQuery(request.query);
    if (auto *err = std::get_if<ParseError>(&parsed))
        return answerError(response, request, parseFailure(*err));
    auto cat = services.catalogue.current();
    const db::Table *table = cat ? cat->table(*tableName) : nullptr;
    if (!table) {
        cat = services.catalogue.reload();
        table = cat ? cat->table(*tableName) : nullptr;
    }
    if (!table)
        return answerError(
            response, request,
            http::ApiError(404, "PGRST205",
                           "Could not find the table 'public." + *tableName + "' in the schema cache"));
    const Query &query = std::get<Query>(parsed);
    if (method == "GET" || method == "HEAD")
        handleRead(services, who, request, response, *cat, *table, query);
    else
        handleWrite(services, who, request, response, *cat, *table, query);
}

} // namespace gx::rest
