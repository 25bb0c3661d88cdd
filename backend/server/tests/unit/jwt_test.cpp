#include "auth/crypto.h"
#include "auth/jwt.h"

#include <gtest/gtest.h>

using namespace gx::auth;

namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef";

std::string token(const std::string &header, const std::string &payload, const std::string &secret = kSecret)
{
    auto input = base64UrlEncode(header) + "." + base64UrlEncode(payload);
    return input + "." + base64UrlEncode(hmacSha256(secret, input));
}

} // namespace

TEST(Jwt, SignedTokensVerifyAndCarryTheirClaims)
{
    auto t = signJwt(R"({"sub":"u1","role":"authenticated","session_id":"s1","exp":2000})", kSecret);
    auto result = verifyJwt(t, kSecret, 1000);
    ASSERT_TRUE(std::holds_alternative<Claims>(result));
    auto &claims = std::get<Claims>(result);
    EXPECT_EQ(claims.sub, "u1");
    EXPECT_EQ(claims.role, "authenticated");
    EXPECT_EQ(claims.sessionId, "s1");
}

TEST(Jwt, RefusesEveryWayATokenCanBeWrong)
{
    const std::string hs = R"({"alg":"HS256","typ":"JWT"})";
    const std::string ok = R"({"sub":"u","role":"authenticated","exp":2000})";
    struct Case
    {
        std::string name;
        std::string token;
        std::int64_t now;
    };
    auto good = token(hs, ok);
    auto tampered = good;
    tampered[good.find('.') + 3] ^= 1;
    const Case cases[] = {
        {"expired beyond the skew", token(hs, ok), 2031},
        {"wrong secret", token(hs, ok, "another-secret-another-secret-!!"), 1000},
        {"alg none", token(R"({"alg":"none"})", ok), 1000},
        {"alg HS512", token(R"({"alg":"HS512"})", ok), 1000},
        {"no alg", token(R"({"typ":"JWT"})", ok), 1000},
        {"no exp", token(hs, R"({"sub":"u"})"), 1000},
        {"exp as text", token(hs, R"({"exp":"2000"})"), 1000},
        {"not yet valid", token(hs, R"({"exp":5000,"nbf":2000})"), 1000},
        {"payload changed", tampered, 1000},
        {"two parts", "a.b", 1000},
        {"four parts", good + ".x", 1000},
        {"empty", "", 1000},
        {"not base64", "!!.??.##", 1000},
        {"payload not an object", token(hs, "[1,2]"), 1000},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(std::holds_alternative<JwtError>(verifyJwt(c.token, kSecret, c.now))) << c.name;
    EXPECT_TRUE(std::holds_alternative<Claims>(verifyJwt(good, kSecret, 2030))) << "within the 30 s skew";
}

TEST(Crypto, Base64UrlRoundTripsAndRefusesForeignCharacters)
{
    for (std::string s : {"", "f", "fo", "foo", "foob", "\xff\xfe\x00x"}) {
        auto decoded = base64UrlDecode(base64UrlEncode(s));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, s);
    }
    EXPECT_FALSE(base64UrlDecode("ab+c").has_value());
    EXPECT_FALSE(base64UrlDecode("a").has_value());
    // "Zg" and "Zm8" are "f" and "fo"; the same with a spare bit set are not.
    EXPECT_FALSE(base64UrlDecode("Zh").has_value());
    EXPECT_FALSE(base64UrlDecode("Zm9").has_value());
    auto t = randomToken(24);
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    auto code = randomDigits(6);
    EXPECT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
}
