#include <gtest/gtest.h>

#include "update/SemanticVersion.h"

namespace {

int order(const char *a, const char *b)
{
    return gx::compareVersions(*gx::SemanticVersion::parse(a), *gx::SemanticVersion::parse(b));
}

TEST(SemanticVersion, OrdersByNumbersThenPreRelease)
{
    const struct
    {
        const char *lower;
        const char *higher;
    } cases[] = {
        {"0.1.196", "0.1.197"},
        {"0.1.196", "0.2.0"},
        {"0.9.9", "1.0.0"},
        {"1.2.9", "1.2.10"},
        {"1.10.0", "2.0.0"},
        {"1.0.0-alpha", "1.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-rc.1", "1.0.0"},
        {"0.1.196", "v0.1.197"},
    };
    for (const auto &c : cases) {
        EXPECT_LT(order(c.lower, c.higher), 0) << c.lower << " < " << c.higher;
        EXPECT_GT(order(c.higher, c.lower), 0) << c.higher << " > " << c.lower;
    }
    EXPECT_EQ(order("0.1.196", "0.1.196"), 0);
    EXPECT_EQ(order("1.0.0+build.5", "1.0.0"), 0) << "build metadata does not order";
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion)
{
    for (const char *text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", " 1.2.3 x",
                             "latest", "99999999999999999999.0.0"})
        EXPECT_FALSE(gx::SemanticVersion::parse(text)) << text;
}

} // namespace
