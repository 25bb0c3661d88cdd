#include "auth/sign_in_limiter.h"

#include <gtest/gtest.h>

namespace gx::auth {
namespace {

using namespace std::chrono_literals;

TEST(SignInLimiterTest, StopsAnAccountAfterItsFailuresUntilTheOldestAgesOut)
{
    SignInLimiter limiter({3, 100, 60s});
    auto t0 = SignInLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(limiter.waitSeconds("10.0.0.1", "owner@example.test", t0 + i * 1s), 0);
        limiter.failed("10.0.0.1", "owner@example.test", t0 + i * 1s);
    }
    // The same account from any address.
    EXPECT_EQ(limiter.waitSeconds("10.0.0.2", "owner@example.test", t0 + 10s), 50);
    EXPECT_EQ(limiter.waitSeconds("10.0.0.2", "other@example.test", t0 + 10s), 0);
    EXPECT_EQ(limiter.waitSeconds("10.0.0.1", "owner@example.test", t0 + 60s), 0);
}

TEST(SignInLimiterTest, StopsAnAddressThatTriesManyAccounts)
{
    SignInLimiter limiter({100, 4, 60s});
    auto t0 = SignInLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 4; ++i)
        limiter.failed("10.0.0.9", "user" + std::to_string(i) + "@example.test", t0);
    EXPECT_GT(limiter.waitSeconds("10.0.0.9", "fresh@example.test", t0 + 1s), 0);
    EXPECT_EQ(limiter.waitSeconds("10.0.0.8", "fresh@example.test", t0 + 1s), 0);
}

TEST(SignInLimiterTest, CountsOnlyAddressesWhenAccountsAreNotCounted)
{
    SignInLimiter limiter({0, 2, 60s});
    auto t0 = SignInLimiter::Clock::time_point{} + 1000s;
    limiter.failed("10.0.0.1", "owner@example.test", t0);
    limiter.failed("10.0.0.2", "owner@example.test", t0);
    limiter.failed("10.0.0.2", "owner@example.test", t0);
    // Failures from elsewhere do not stop the account's own address.
    EXPECT_EQ(limiter.waitSeconds("10.0.0.1", "owner@example.test", t0 + 1s), 0);
    EXPECT_GT(limiter.waitSeconds("10.0.0.2", "owner@example.test", t0 + 1s), 0);
}

} // namespace
} // namespace gx::auth
