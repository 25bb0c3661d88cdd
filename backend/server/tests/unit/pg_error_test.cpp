#include "db/pg_error.h"

#include <gtest/gtest.h>

namespace gx::db {
namespace {

struct StatusCase
{
    const char *sqlstate;
    const char *message;
    bool anonymous;
    int status;
};

// The hosted REST service's table, first matching row wins.
TEST(PgErrorTest, ChoosesTheHostedServicesStatusForEachSqlstate)
{
    const StatusCase cases[] = {
        {"08006", "", false, 503},
        {"08P01", "", false, 503},
        {"09000", "", false, 500},
        {"0L000", "", false, 403},
        {"0P000", "", false, 403},
        {"23503", "", false, 409},
        {"23505", "", false, 409},
        {"23514", "", false, 400},
        {"25006", "", false, 405},
        {"21000", "UPDATE requires a WHERE clause", false, 400},
        {"21000", "more than one row returned", false, 500},
        {"22023", "", false, 400},
        {"25P02", "", false, 500},
        {"28000", "", false, 403},
        {"2D000", "", false, 500},
        {"38001", "", false, 500},
        {"39004", "", false, 500},
        {"3B001", "", false, 500},
        {"40001", "", false, 500},
        {"40P01", "", false, 500},
        {"53400", "", false, 500},
        {"53300", "", false, 503},
        {"54000", "", false, 500},
        {"55P03", "", false, 500},
        {"57P01", "", false, 503},
        {"57014", "", false, 500},
        {"58030", "", false, 500},
        {"F0000", "", false, 500},
        {"HV000", "", false, 500},
        {"P0001", "", false, 400},
        {"P0002", "", false, 500},
        {"P0004", "", false, 500},
        {"XX000", "", false, 500},
        {"42883", "", false, 404},
        {"42P01", "", false, 404},
        {"42P17", "", false, 500},
        {"42501", "", true, 401},
        {"42501", "", false, 403},
        {"PT402", "", false, 402},
        {"PT401", "", false, 401},
        {"PTabc", "", false, 500},
        {"22P02", "", false, 400},
    };
    for (const auto &c : cases) {
        DbError error{c.sqlstate, c.message, std::nullopt, std::nullopt};
        EXPECT_EQ(httpStatusFor(error, c.anonymous), c.status) << c.sqlstate << " " << c.message;
    }
}

TEST(PgErrorTest, TellsRefusalsAndAnAbsentDatabaseFromFaults)
{
    for (const char *state : {"P0001", "P0002", "PT401", "42501", "22023", "23514", "40001", "54000"})
        EXPECT_TRUE(isRefusal({state, "", std::nullopt, std::nullopt})) << state;
    for (const char *state : {"XX000", "42P17", "08006", "57014", "23505"})
        EXPECT_FALSE(isRefusal({state, "", std::nullopt, std::nullopt})) << state;
    for (const char *state : {"08006", "08001", "57P01", "57P03"})
        EXPECT_TRUE(meansUnreachable({state, "", std::nullopt, std::nullopt})) << state;
    for (const char *state : {"57014", "53300", "P0002"})
        EXPECT_FALSE(meansUnreachable({state, "", std::nullopt, std::nullopt})) << state;
}

} // namespace
} // namespace gx::db
