#include "rest/query_parser.h"

#include <gtest/gtest.h>

using namespace gx::rest;

namespace {

Query parsed(std::string_view raw)
{
    auto result = parseQuery(raw);
    if (auto *err = std::get_if<ParseError>(&result))
        ADD_FAILURE() << raw << " → " << err->message << " " << err->details;
    return std::get_if<Query>(&result) ? std::get<Query>(result) : Query{};
}

} // namespace

TEST(QueryParser, DecodesOnceWithPlusAsSpace)
{
    auto q = parsed("name=eq.a+b%2Bc%25&note=eq.%22x%22");
    ASSERT_EQ(q.filters.size(), 2u);
    EXPECT_EQ(q.filters[0].value, "a b+c%");
    EXPECT_EQ(q.filters[1].value, "\"x\""); // quotes are literal outside lists
}

TEST(QueryParser, ReadsInListsWithQuotesAndEscapes)
{
    struct Case
    {
        const char *value;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"in.(1,2,3)", {"1", "2", "3"}},
        {"in.(\"Hebdon, John\",David White)", {"Hebdon, John", "David White"}},
        {"in.(\"Double\\\"Quote\")", {"Double\"Quote"}},
        {"in.(\"\\\\\")", {"\\"}},
        {"in.(\")", {"\""}},
        {"in.()", {""}},
        {"in.( a, b )", {"a", " b "}},
        {"in.(\"a\" ,\"b\")", {"\"a\" ", "b"}},
    };
    for (const auto &c : cases) {
        auto f = parseFilter("name", c.value);
        ASSERT_TRUE(std::holds_alternative<Filter>(f)) << c.value;
        EXPECT_EQ(std::get<Filter>(f).list, c.items) << c.value;
    }
}

TEST(QueryParser, ReadsOperatorsNegationAndIs)
{
    auto f = std::get<Filter>(parseFilter("done", "not.is.FaLsE"));
    EXPECT_TRUE(f.negate);
    EXPECT_EQ(f.op, FilterOp::Is);
    EXPECT_EQ(f.isValue, IsValue::False);
    auto embed = std::get<Filter>(parseFilter("field_reviews", "not.is.null"));
    EXPECT_EQ(embed.column, "field_reviews");
    auto nested = std::get<Filter>(parseFilter("rel.col", "eq.1"));
    EXPECT_EQ(nested.embedPath, std::vector<std::string>{"rel"});
    EXPECT_EQ(nested.column, "col");
}

TEST(QueryParser, ReadsSelectOrderAndPaging)
{
    auto q =
        parsed("select=id,label:name,field_reviews(op_id,note)&order=a.desc.nullslast,b,c.nullsfirst&limit=51"
               "&offset=100");
    ASSERT_EQ(q.select.size(), 3u);
    EXPECT_EQ(q.select[1].alias, "label");
    EXPECT_EQ(q.select[1].name, "name");
    EXPECT_TRUE(q.select[2].embedded);
    EXPECT_EQ(q.select[2].children.size(), 2u);
    ASSERT_EQ(q.order.size(), 3u);
    EXPECT_EQ(q.order[0].descending, true);
    EXPECT_EQ(q.order[0].nullsFirst, false);
    EXPECT_FALSE(q.order[1].descending.has_value());
    EXPECT_EQ(q.order[2].nullsFirst, true);
    EXPECT_EQ(q.limit, 51);
    EXPECT_EQ(q.offset, 100);
    EXPECT_FALSE(parsed("offset=-4").offset.has_value());
    EXPECT_FALSE(parsed("limit=abc").limit.has_value());
}

TEST(QueryParser, RefusesMalformedAndHostileInput)
{
    struct Case
    {
        std::string raw;
        int status;
        const char *code;
    };
    const Case cases[] = {
        {"id=0", 400, "PGRST100"},
        {"id=eq", 400, "PGRST100"},
        {"id=is.nil", 400, "PGRST100"},
        {"id=in.(1,2", 400, "PGRST100"},
        {"order=id.asc.nullslasttt", 400, "PGRST100"},
        {"order=id.up", 400, "PGRST100"},
        {"select=id;drop table x", 400, "PGRST100"},
        {"select=id,\"unclosed", 400, "PGRST100"},
        {"select=a(b(c))", 400, "PGRST100"},
        {"select=id)--", 400, "PGRST100"},
        {"select=id::text", 400, "PGRST100"},
        {"select=data->>x", 400, "PGRST100"},
        {"name=eq.a%00b", 400, "PGRST100"},
        {"name=eq.%C3%28", 400, "PGRST100"},
        {"a.b.c=eq.1", 400, "PGRST100"},
        {"or=(a.eq.1,b.eq.2)", 400, "PGRST100"},
        {"limit=-1", 416, "PGRST103"},
        {"select=" + std::string(64, 'a'), 400, "PGRST100"},
        {"select=" + std::string(600, ','), 400, "PGRST100"},
    };
    for (const auto &c : cases) {
        auto result = parseQuery(c.raw);
        ASSERT_TRUE(std::holds_alternative<ParseError>(result)) << c.raw;
        EXPECT_EQ(std::get<ParseError>(result).status, c.status) << c.raw;
        EXPECT_EQ(std::get<ParseError>(result).code, c.code) << c.raw;
    }
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "a" + std::to_string(i) + "=eq.1&";
    EXPECT_TRUE(std::holds_alternative<ParseError>(parseQuery(many)));
}

TEST(QueryParser, KeepsPlainArgumentsForFunctionCalls)
{
    auto q = std::get<Query>(parseQuery("a=1&b=two", true));
    ASSERT_EQ(q.plain.size(), 2u);
    EXPECT_EQ(q.plain[1].second, "two");
}
