#include "rest/query_builder.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

using namespace gx;
using namespace gx::rest;

namespace {

std::shared_ptr<const db::Catalogue> catalogue()
{
    db::Table projects{"projects",
                       {{"id", "uuid"}, {"tenant_id", "uuid"}, {"name", "text"}, {"client_id", "uuid"}},
                       {{"id"}}};
    db::Table clients{"clients", {{"id", "uuid"}, {"name", "text"}}, {{"id"}}};
    db::Table reviews{"field_reviews", {{"op_id", "uuid"}, {"note", "text"}}, {{"op_id"}}};
    db::Table odd{"we\"ird", {{"co\"l", "text"}}, {}};
    return db::Catalogue::make({projects, clients, reviews, odd},
                               {{"fk1", "projects", {"client_id"}, "clients", {"id"}},
                                {"fk2", "field_reviews", {"op_id"}, "projects", {"id"}}},
                               {});
}

Statement read(const std::string &table, const std::string &raw, bool count = false)
{
    auto cat = catalogue();
    auto q = std::get<Query>(parseQuery(raw));
    auto built = buildRead(*cat, *cat->table(table), q, count);
    if (auto *err = std::get_if<BuildError>(&built))
        ADD_FAILURE() << raw << " → " << err->message;
    return std::get_if<Statement>(&built) ? std::get<Statement>(built) : Statement{};
}

BuildError refused(const std::string &table, const std::string &raw)
{
    auto cat = catalogue();
    auto q = std::get<Query>(parseQuery(raw));
    auto built = buildRead(*cat, *cat->table(table), q, false);
    EXPECT_TRUE(std::holds_alternative<BuildError>(built)) << raw;
    return std::holds_alternative<BuildError>(built) ? std::get<BuildError>(built) : BuildError{};
}

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

} // namespace

TEST(QueryBuilder, BindsEveryValueAndQuotesEveryName)
{
    struct Case
    {
        std::string raw;
        std::string sqlPart;
        std::vector<std::string> params;
    };
    // Every read ends with the row limit and the answer's size limit.
    const std::string rows = std::to_string(kMaxRows);
    const std::string bytes = std::to_string(kMaxAnswerBytes);
    const Case cases[] = {
        {"tenant_id=eq.x'; drop table projects;--",
         "_t.\"tenant_id\" = $1",
         {"x'; drop table projects;--", rows, bytes}},
        {"name=ilike.*Deck*", "_t.\"name\" ilike $1", {"%Deck%", rows, bytes}},
        {"id=in.(a,\"b,c\",\"q\\\"\")", "_t.\"id\" = any($1)", {"{\"a\",\"b,c\",\"q\\\"\"}", rows, bytes}},
        {"id=in.()", "= any($1)", {"{}", rows, bytes}},
        {"name=not.eq.x", "not (_t.\"name\" = $1)", {"x", rows, bytes}},
        {"client_id=is.null", "_t.\"client_id\" is null", {rows, bytes}},
        {"order=name.desc.nullslast,id&limit=51&offset=50",
         "order by _t.\"name\" desc nulls last, _t.\"id\" limit $1 offset $2",
         {"51", "50", bytes}},
        // No more rows than the hosted service's limit, however many are asked for.
        {"limit=5000", "limit $1", {rows, bytes}},
    };
    for (const auto &c : cases) {
        auto st = read("projects", c.raw);
        EXPECT_TRUE(contains(st.sql, c.sqlPart)) << c.raw << "\n" << st.sql;
        std::vector<std::string> values;
        for (const auto &p : st.params)
            values.push_back(p.value_or("<null>"));
        EXPECT_EQ(values, c.params) << c.raw;
        EXPECT_FALSE(contains(st.sql, "drop")) << st.sql;
    }
}

TEST(QueryBuilder, QuotesCatalogueNamesThatHoldQuotes)
{
    auto st = read("we\"ird", "select=%22co%22%22l%22&%22co%22%22l%22=eq.1");
    EXPECT_TRUE(contains(st.sql, "\"public\".\"we\"\"ird\"")) << st.sql;
    EXPECT_TRUE(contains(st.sql, "_t.\"co\"\"l\"")) << st.sql;
}

TEST(QueryBuilder, EmbedsThroughForeignKeysBothWays)
{
    auto toOne = read("projects", "select=id,clients(name)");
    EXPECT_TRUE(contains(toOne.sql, "row_to_json(_e)")) << toOne.sql;
    EXPECT_TRUE(contains(toOne.sql, "_c.\"id\" = _t.\"client_id\"")) << toOne.sql;
    auto toMany = read("clients", "select=id,projects(id)");
    EXPECT_TRUE(contains(toMany.sql, "json_agg(_e)")) << toMany.sql;
    auto missing = read("projects", "select=id,field_reviews(note)&field_reviews=is.null");
    EXPECT_TRUE(contains(missing.sql,
                         "not exists (select 1 from \"public\".\"field_reviews\" _c where _c.\"op_id\" = "
                         "_t.\"id\")"))
        << missing.sql;
    auto counted = read("projects", "id=eq.1", true);
    EXPECT_TRUE(
        contains(counted.sql, "(select count(*) from \"public\".\"projects\" _t where _t.\"id\" = $1)"))
        << counted.sql;
}

TEST(QueryBuilder, RefusesNamesOutsideTheCatalogue)
{
    EXPECT_EQ(refused("projects", "select=secret").code, "42703");
    EXPECT_EQ(refused("projects", "secret=eq.1").code, "42703");
    EXPECT_EQ(refused("projects", "order=secret").code, "42703");
    EXPECT_EQ(refused("clients", "select=id,field_reviews(note)").code, "PGRST200");
    EXPECT_EQ(refused("projects", "clients.name=eq.x").code, "PGRST108");
    EXPECT_EQ(refused("projects", "select=id,clients(name)&clients=eq.1").code, "PGRST100");
}

TEST(QueryBuilder, WritesBindTheBodyAsOneValue)
{
    auto cat = catalogue();
    const auto &projects = *cat->table("projects");
    Query none;
    auto body = boost::json::parse(R"([{"id":"1","name":"a\"); drop table x; --"},{"id":"2","name":"b"}])");
    auto ins = std::get<Statement>(buildInsert(*cat, projects, none, body, false));
    EXPECT_TRUE(contains(
        ins.sql, "insert into \"public\".\"projects\" as _t (\"id\", \"name\") select \"id\", \"name\" "
                 "from json_populate_recordset(null::\"public\".\"projects\", $1::json)"))
        << ins.sql;
    ASSERT_EQ(ins.params.size(), 1u);
    auto mismatch = boost::json::parse(R"([{"id":"1"},{"name":"b"}])");
    EXPECT_EQ(std::get<BuildError>(buildInsert(*cat, projects, none, mismatch, false)).code, "PGRST102");
    auto unknown = boost::json::parse(R"({"id":"1","x\" = 1 --":2})");
    EXPECT_EQ(std::get<BuildError>(buildInsert(*cat, projects, none, unknown, false)).code, "PGRST204");
    auto q = std::get<Query>(parseQuery("id=eq.7"));
    auto upd = std::get<Statement>(
        buildUpdate(*cat, projects, q, boost::json::parse(R"({"name":"n"})").as_object(), true));
    EXPECT_TRUE(contains(upd.sql, "set \"name\" = _b.\"name\"")) << upd.sql;
    EXPECT_TRUE(contains(upd.sql, "where _t.\"id\" = $2 returning _t.*")) << upd.sql;
    auto del = std::get<Statement>(buildDelete(*cat, projects, q, false));
    EXPECT_EQ(del.sql, "delete from \"public\".\"projects\" as _t where _t.\"id\" = $1");
}
