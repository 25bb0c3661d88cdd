// Runs the server's transaction shape for a read of one row (begin read only,
// role and claims, the query, commit, sent together in one round trip, each
// statement prepared once per connection) from several threads for a fixed
// time and prints the rate.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: gx-direct-bench CONNINFO THREADS SECONDS CLAIMS_JSON ROW_ID\n");
        return 2;
    }
    const std::string conninfo = argv[1];
    const int threads = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const std::string claims = argv[4];
    const std::string id = argv[5];
    const char *query =
        "select coalesce(json_agg(_r), '[]')::text, count(*)::text from (select _t.\"id\", "
        "_t.\"name\", _t.\"amount_cents\" from \"public\".\"bench_items\" _t where _t.\"id\" = $1) _r";
    // The server's own settings statement, session check included.
    const char *settings =
        "select auth.gx_check_session($5::uuid), set_config('search_path', 'public, extensions', true), "
        "set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
        "set_config('request.method', $3, true), set_config('request.path', $4, true)";
    std::string sessionId;
    if (auto at = claims.find("\"session_id\":\""); at != std::string::npos)
        sessionId = claims.substr(at + 14, 36);
    std::atomic<long> done{0};
    std::atomic<bool> failed{false};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            PGconn *c = PQconnectdb(conninfo.c_str());
            if (PQstatus(c) != CONNECTION_OK) {
                std::fprintf(stderr, "%s", PQerrorMessage(c));
                failed = true;
                PQfinish(c);
                return;
            }
            bool good =
                ok(PQprepare(c, "begin", "begin isolation level read committed read only", 0, nullptr)) &&
                ok(PQprepare(c, "settings", settings, 0, nullptr)) &&
                ok(PQprepare(c, "commit", "commit", 0, nullptr)) &&
                ok(PQprepare(c, "read", query, 0, nullptr)) && PQenterPipelineMode(c);
            const char *values[] = {"authenticated", claims.c_str(), "GET", "/rest/v1/bench_items",
                                    sessionId.empty() ? nullptr : sessionId.c_str()};
            const char *key[] = {id.c_str()};
            while (good && std::chrono::steady_clock::now() < deadline) {
                good = PQsendQueryPrepared(c, "begin", 0, nullptr, nullptr, nullptr, 0) &&
                       PQsendQueryPrepared(c, "settings", 5, values, nullptr, nullptr, 0) &&
                       PQsendQueryPrepared(c, "read", 1, key, nullptr, nullptr, 0) &&
                       PQsendQueryPrepared(c, "commit", 0, nullptr, nullptr, nullptr, 0) && PQpipelineSync(c);
                good = good && ok(next(c)) && ok(next(c));
                PGresult *r = good ? next(c) : nullptr;
                good =
                    good && PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 1)) == "1";
                PQclear(r);
                good = good && ok(next(c));
                PGresult *sync = good ? PQgetResult(c) : nullptr;
                good = good && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
                PQclear(sync);
                if (good)
                    ++done;
            }
            if (!good) {
                std::fprintf(stderr, "direct: a transaction failed: %s", PQerrorMessage(c));
                failed = true;
            }
            PQfinish(c);
        });
    }
    for (auto &t : pool)
        t.join();
    if (failed)
        return 1;
    std::printf("%.0f\n", static_cast<double>(done) / seconds);
    return 0;
}
