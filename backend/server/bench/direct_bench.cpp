// Runs the server's transaction shape for one request (begin, role and
// claims, the statement the server builds for it, commit, sent together in
// one round trip, each statement prepared once per connection) straight over
// libpq, from several threads for a fixed time, and prints the rate and the
// 99th percentile of the time each transaction took.
//
//   gx-direct-bench CONNINFO THREADS SECONDS CLAIMS_JSON read TABLE QUERY
//   gx-direct-bench CONNINFO THREADS SECONDS CLAIMS_JSON rpc NAME BODY_JSON
//
// The statement is built by the server's own code from the same table and
// query string (or function and body) the page sends. For a call, a JSON
// array holds several bodies: thread n sends body n (round robin), so that
// writes need not wait for one row's lock.
#include "db/catalogue.h"
#include "db/transaction.h"
#include "rest/query_builder.h"
#include "rest/query_parser.h"
#include "rest/rpc_handler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <libpq-fe.h>

namespace {

using namespace gx;

bool ok(PGresult *r)
{
    auto s = PQresultStatus(r);
    bool good = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    PQclear(r);
    return good;
}

// The next statement's result, and the null that ends it.
PGresult *next(PGconn *c)
{
    PGresult *r = PQgetResult(c);
    if (r)
        while (PGresult *extra = PQgetResult(c))
            PQclear(extra);
    return r;
}

struct Work
{
    std::vector<rest::Statement> statements;
    db::Access access = db::Access::ReadOnly;
    std::string method;
    std::string path;
};

// What the server would run for the request, from the database's catalogue.
std::optional<Work> workFor(const std::string &conninfo, const std::string &kind, const std::string &name,
                            const std::string &input)
{
    PGconn *c = PQconnectdb(conninfo.c_str());
    PGresult *r = PQstatus(c) == CONNECTION_OK ? PQexec(c, db::catalogueQuery()) : nullptr;
    std::shared_ptr<const db::Catalogue> cat;
    if (r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        cat = db::Catalogue::fromJson(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(c);
    if (!cat) {
        std::fprintf(stderr, "direct: cannot read the catalogue\n");
        return std::nullopt;
    }
    Work work;
    if (kind == "read") {
        const db::Table *table = rest::findTable(*cat, name);
        auto query = rest::parseQuery(input, false);
        auto *parsed = std::get_if<rest::Query>(&query);
        if (!table || !parsed) {
            std::fprintf(stderr, "direct: no table %s or a bad query\n", name.c_str());
            return std::nullopt;
        }
        auto built = rest::buildRead(*cat, *table, *parsed, false);
        if (auto *err = std::get_if<rest::BuildError>(&built)) {
            std::fprintf(stderr, "direct: %s\n", err->message.c_str());
            return std::nullopt;
        }
        work.statements.push_back(std::get<rest::Statement>(built));
        work.method = "GET";
        work.path = "/rest/v1/" + name;
        return work;
    }
    boost::system::error_code ec;
    auto parsed = boost::json::parse(input, ec);
    boost::json::array bodies;
    if (!ec && parsed.is_array())
        bodies = parsed.as_array();
    else if (!ec)
        bodies.push_back(parsed);
    for (const auto &body : bodies) {
        auto found = rest::findFunction(*cat, name, body);
        if (std::holds_alternative<rest::BuildError>(found)) {
            std::fprintf(stderr, "direct: no function %s for that body\n", name.c_str());
            return std::nullopt;
        }
        const db::Function &fn = *std::get<const db::Function *>(found);
        work.statements.push_back(rest::buildCall(fn, body));
        work.access = fn.isVolatile ? db::Access::ReadWrite : db::Access::ReadOnly;
    }
    if (work.statements.empty()) {
        std::fprintf(stderr, "direct: the body is not JSON\n");
        return std::nullopt;
    }
    work.method = "POST";
    work.path = "/rest/v1/rpc/" + name;
    return work;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: gx-direct-bench CONNINFO THREADS SECONDS CLAIMS_JSON read|rpc NAME INPUT\n");
        return 2;
    }
    const std::string conninfo = argv[1];
    const int threads = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const std::string claims = argv[4];
    auto work = workFor(conninfo, argv[5], argv[6], argv[7]);
    if (!work)
        return 1;
    std::string sessionId;
    if (auto at = claims.find("\"session_id\":\""); at != std::string::npos)
        sessionId = claims.substr(at + 14, 36);

    std::atomic<bool> failed{false};
    std::mutex merge;
    std::vector<double> times; // milliseconds, of every transaction
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::vector<double> own;
            PGconn *c = PQconnectdb(conninfo.c_str());
            if (PQstatus(c) != CONNECTION_OK) {
                std::fprintf(stderr, "%s", PQerrorMessage(c));
                failed = true;
                PQfinish(c);
                return;
            }
            const auto &st = work->statements[static_cast<std::size_t>(t) % work->statements.size()];
            bool good =
                ok(PQprepare(c, "begin", db::TransactionSql::begin(work->access).c_str(), 0, nullptr)) &&
                ok(PQprepare(c, "settings", db::TransactionSql::settings.c_str(), 0, nullptr)) &&
                ok(PQprepare(c, "commit", "commit", 0, nullptr)) &&
                ok(PQprepare(c, "work", st.sql.c_str(), 0, nullptr)) && PQenterPipelineMode(c);
            const char *values[] = {"authenticated", claims.c_str(), work->method.c_str(), work->path.c_str(),
                                    sessionId.empty() ? nullptr : sessionId.c_str()};
            std::vector<const char *> params;
            for (const auto &p : st.params)
                params.push_back(p ? p->c_str() : nullptr);
            while (good && std::chrono::steady_clock::now() < deadline) {
                auto started = std::chrono::steady_clock::now();
                good = PQsendQueryPrepared(c, "begin", 0, nullptr, nullptr, nullptr, 0) &&
                       PQsendQueryPrepared(c, "settings", 5, values, nullptr, nullptr, 0) &&
                       PQsendQueryPrepared(c, "work", static_cast<int>(params.size()), params.data(), nullptr,
                                           nullptr, 0) &&
                       PQsendQueryPrepared(c, "commit", 0, nullptr, nullptr, nullptr, 0) && PQpipelineSync(c);
                good = good && ok(next(c)) && ok(next(c));
                PGresult *r = good ? next(c) : nullptr;
                good = good && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
                PQclear(r);
                good = good && ok(next(c));
                PGresult *sync = good ? PQgetResult(c) : nullptr;
                good = good && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
                PQclear(sync);
                if (good)
                    own.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                            .count());
            }
            if (!good) {
                std::fprintf(stderr, "direct: a transaction failed: %s", PQerrorMessage(c));
                failed = true;
            }
            PQfinish(c);
            std::lock_guard lock(merge);
            times.insert(times.end(), own.begin(), own.end());
        });
    }
    for (auto &t : pool)
        t.join();
    if (failed || times.empty())
        return 1;
    std::sort(times.begin(), times.end());
    double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    std::printf("%.0f %.2f\n", static_cast<double>(times.size()) / seconds, p99);
    return 0;
}
