#include "rest/rpc_handler.h"

#include "common/json_util.h"
#include "rest/query_builder.h"
#include "rest/rest_errors.h"

#include <set>

#include <boost/json.hpp>

namespace gx::rest {
namespace {

namespace json = boost::json;

std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const auto &n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

BuildError notFound(const std::string &name, const std::vector<std::string> &keys)
{
    std::string qualifiedName = "public." + name;
    std::string message =
        keys.empty()
            ? "Could not find the function " + qualifiedName + " without parameters in the schema cache"
            : "Could not find the function " + qualifiedName + "(" + joined(keys) + ") in the schema cache";
    std::string details = keys.empty()
                              ? "Searched for the function " + qualifiedName +
                                    " without parameters, but no matches were found in the schema cache."
                              : "Searched for the function " + qualifiedName + " with parameters " +
                                    joined(keys) + ", but no matches were found in the schema cache.";
    return BuildError{404, "PGRST202", message, details, std::nullopt};
}

bool takesWholeBody(const db::Function &fn)
{
    return fn.inArgs.size() == 1 && fn.inArgs[0].name.empty() &&
           (fn.inArgs[0].type == "json" || fn.inArgs[0].type == "jsonb");
}

bool matches(const db::Function &fn, const std::set<std::string> &keys)
{
    std::set<std::string> all;
    for (const auto &a : fn.inArgs) {
        if (a.name.empty())
            return false;
        all.insert(a.name);
    }
    for (const auto &k : keys)
        if (!all.count(k))
            return false;
    std::size_t required = fn.inArgs.size() - static_cast<std::size_t>(fn.defaults);
    for (std::size_t i = 0; i < required; ++i)
        if (!keys.count(fn.inArgs[i].name))
            return false;
    return true;
}

} // namespace

Built<const db::Function *> findFunction(const db::Catalogue &cat, const std::string &name,
                                         const json::value &body)
{
    std::set<std::string> keys;
    std::vector<std::string> keyList;
    if (body.is_object())
        for (const auto &kv : body.as_object()) {
            keys.emplace(kv.key());
            keyList.emplace_back(kv.key());
        }
    auto candidates = cat.functions(name);
    std::vector<const db::Function *> found;
    for (const auto *fn : candidates)
        if (body.is_object() && matches(*fn, keys))
            found.push_back(fn);
    if (found.empty())
        for (const auto *fn : candidates)
            if (takesWholeBody(*fn))
                found.push_back(fn);
    if (found.empty())
        return notFound(name, keyList);
    if (found.size() > 1)
        return BuildError{
            300, "PGRST203",
            "Could not choose the best candidate function between several functions named public." + name,
            std::nullopt, "Try renaming the parameters or the function itself"};
    return found.front();
}

Statement buildCall(const db::Function &fn, const json::value &body)
{
    std::set<std::string> keys;
    if (body.is_object())
        for (const auto &kv : body.as_object())
            keys.emplace(kv.key());
    // The body becomes a typed record; arguments are passed by name.
    std::string fromArgs;
    std::string callArgs;
    db::Params params{json::serialize(body)};
    if (takesWholeBody(fn) && !matches(fn, keys)) {
        callArgs = "$1::" + fn.inArgs[0].type;
    } else {
        std::string columns;
        for (const auto &arg : fn.inArgs) {
            if (!keys.count(arg.name))
                continue;
            columns += (columns.empty() ? "" : ", ") + quoteIdent(arg.name) + " " + arg.type;
            callArgs +=
                (callArgs.empty() ? "" : ", ") + quoteIdent(arg.name) + " := _a." + quoteIdent(arg.name);
        }
        if (columns.empty())
            params.clear();
        else
            fromArgs = "json_to_record($1::json) as _a(" + columns + ")";
    }
    std::string call = "\"public\"." + quoteIdent(fn.name) + "(" + callArgs + ")";
    std::string sql;
    if (fn.kind == db::ReturnKind::Void && !fn.returnsSet) {
        sql = "select " + call + "::text" + (fromArgs.empty() ? "" : " from " + fromArgs);
    } else if (fn.returnsSet) {
        sql = "select coalesce(json_agg(_r), '[]')::text from " +
              (fromArgs.empty() ? "" : fromArgs + ", lateral ") + call + " _r";
    } else if (fn.kind == db::ReturnKind::Composite) {
        sql = "select to_json(_r)::text from " + (fromArgs.empty() ? "" : fromArgs + ", lateral ") + call +
              " _r";
    } else {
        sql = "select to_json(" + call + ")::text" + (fromArgs.empty() ? "" : " from " + fromArgs);
    }
    // Weighed where it is made, as a read's answer is.
    params.emplace_back(std::to_string(kMaxAnswerBytes));
    sql = "select case when octet_length(_a.x) <= $" + std::to_string(params.size()) +
          " then _a.x end, octet_length(_a.x)::text from (" + sql + ") _a (x)";
    return Statement{std::move(sql), std::move(params), true, false, true};
}

void handleRpc(Services &services, const Identity &who, const http::Request &request,
               http::Response &response, const std::string &name)
{
    const std::string &method = request.method;
    if (method != "POST" && method != "GET" && method != "HEAD")
        return answerError(response, request,
                           http::ApiError(405, "PGRST101", "Cannot use the " + method + " method on RPC"));
    bool readOnlyCall = method != "POST";

    json::value body = json::object();
    if (readOnlyCall) {
        auto parsed = parseQuery(request.query, true);
        if (auto *err = std::get_if<ParseError>(&parsed))
            return answerError(response, request, parseFailure(*err));
        for (auto &[k, v] : std::get<Query>(parsed).plain)
            body.as_object()[k] = v;
    } else if (!request.body.empty()) {
        boost::system::error_code ec;
        body = json::parse(request.body, ec);
        if (ec)
            return answerError(response, request, http::ApiError(400, "PGRST102", "Empty or invalid json"));
    }

    // A function made after the catalogue was read is found on a second look.
    auto cat = services.catalogue.current();
    if (!cat || cat->functions(name).empty())
        cat = services.catalogue.reload();
    if (!cat)
        cat = db::Catalogue::make({}, {}, {});
    auto found = findFunction(*cat, name, body);
    if (auto *err = std::get_if<BuildError>(&found))
        return answerError(response, request, *err);
    const db::Function &fn = *std::get<const db::Function *>(found);
    Statement call = buildCall(fn, body);

    auto lease = services.pool.acquire();
    if (!lease)
        return answerError(response, request, http::noConnection(http::Service::Rest, services.pool));
    // Begin, settings, the call and the commit in one round trip.
    db::Transaction tx(**lease);
    auto access = readOnlyCall || !fn.isVolatile ? db::Access::ReadOnly : db::Access::ReadWrite;
    auto ran = tx.run(settingsOf(who, request, access), call.sql, call.params, true);
    if (auto *err = std::get_if<db::DbError>(&ran))
        return answerError(response, request, http::databaseError(http::Service::Rest, *err, who.anonymous));
    db::Result result = std::move(std::get<db::Result>(ran));
    std::string text = "null";
    if (PQntuples(result.get()) > 0 && !PQgetisnull(result.get(), 0, 0))
        text = PQgetvalue(result.get(), 0, 0);
    else if (PQntuples(result.get()) > 0 && PQnfields(result.get()) == 2 && !PQgetisnull(result.get(), 0, 1))
        return answerError(response, request, answerTooLarge());
    if (fn.kind == db::ReturnKind::Void && !fn.returnsSet) {
        response.status = 204;
        return;
    }
    response.json(200, method == "HEAD" ? std::string() : text);
}

} // namespace gx::rest
