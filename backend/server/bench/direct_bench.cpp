// Runs the server's transaction shape for a read of one row (begin read only,
// role and claims, the query, commit) from several threads for a fixed time
// and prints the rate.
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

PGresult *run(PGconn *c, const char *sql, std::vector<const char *> params)
{
    return PQexecParams(c, sql, static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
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
    const char *settings =
        "select set_config('search_path', 'public, extensions', true), set_config('role', $1, true), "
        "set_config('request.jwt.claims', $2, true), set_config('request.method', $3, true), "
        "set_config('request.path', $4, true)";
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
            while (std::chrono::steady_clock::now() < deadline) {
                bool good = ok(run(c, "begin isolation level read committed read only", {}));
                good = good &&
                       ok(run(c, settings, {"authenticated", claims.c_str(), "GET", "/rest/v1/bench_items"}));
                PGresult *r = run(c, query, {id.c_str()});
                good =
                    good && PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 1)) == "1";
                PQclear(r);
                good = good && ok(run(c, "commit", {}));
                if (!good) {
                    std::fprintf(stderr, "direct: a transaction failed: %s", PQerrorMessage(c));
                    failed = true;
                    break;
                }
                ++done;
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
