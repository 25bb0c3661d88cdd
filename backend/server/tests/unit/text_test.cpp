#include "common/json_util.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace gx {
namespace {

TEST(TextTest, ReplacesEverySequenceThatIsNotUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x97", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x97"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                 // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(text::validUtf8(in), out);
}

TEST(TextTest, JsonStringsAreAlwaysValidUtf8)
{
    EXPECT_EQ(jsonString("no_such_\xFF\xFEtable"), "\"no_such_\xEF\xBF\xBD\xEF\xBF\xBDtable\"");
    EXPECT_EQ(jsonString(std::string("a\0b", 3)), "\"a\\u0000b\"");
}

TEST(TextTest, KnowsTheShapeOfAUuid)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"0a11ce00-0000-4000-8000-000000000001", true},   {"0A11CE00-ABCD-4000-8000-00000000000F", true},
        {"0a11ce00-0000-4000-8000-00000000000", false},   // one digit short
        {"0a11ce00-0000-4000-8000-0000000000012", false}, // one too many
        {"0a11ce0000-00-4000-8000-000000000001", false},  // dashes elsewhere
        {"0a11ce00-0000-4000-8000-00000000000g", false},  {"", false},
    };
    for (const auto &[id, uuid] : cases)
        EXPECT_EQ(text::looksLikeUuid(id), uuid) << id;
}

} // namespace
} // namespace gx
