#include "auth/jwt.h"

#include "auth/crypto.h"

#include <cctype>

#include <boost/json.hpp>

namespace gx::auth {

namespace json = boost::json;

std::optional<std::string_view> bearerToken(std::string_view header)
{
    constexpr std::string_view scheme = "bearer ";
    if (header.size() <= scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i])
            return std::nullopt;
    auto token = header.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    if (token.empty())
        return std::nullopt;
    return token;
}

std::variant<Claims, JwtError> verifyJwt(std::string_view token, std::string_view secret, std::int64_t now)
{
    if (token.empty())
        return JwtError{"Empty JWT is sent in Authorization header"};
    if (token.size() > 16384)
        return JwtError{"JWT cryptographic operation failed"};
    auto first = token.find('.');
    auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    std::size_t parts = 1;
    for (char c : token)
        parts += c == '.';
    if (parts != 3)
        return JwtError{"Expected 3 parts in JWT; got " + std::to_string(parts)};
    auto headerText = base64UrlDecode(token.substr(0, first));
    auto payloadText = base64UrlDecode(token.substr(first + 1, second - first - 1));
    auto signature = base64UrlDecode(token.substr(second + 1));
    if (!headerText || !payloadText || !signature)
        return JwtError{"JWT cryptographic operation failed"};
    boost::system::error_code ec;
    auto header = json::parse(*headerText, ec);
    if (ec || !header.is_object())
        return JwtError{"JWT cryptographic operation failed"};
    const auto *alg = header.as_object().if_contains("alg");
    if (!alg || !alg->is_string() || alg->as_string() != "HS256")
        return JwtError{"Wrong or unsupported encoding algorithm"};
    auto expected = hmacSha256(secret, token.substr(0, second));
    if (!constantTimeEqual(expected, *signature))
        return JwtError{"JWT cryptographic operation failed"};
    auto payload = json::parse(*payloadText, ec);
    if (ec || !payload.is_object())
        return JwtError{"JWT cryptographic operation failed"};
    const auto &obj = payload.as_object();
    auto number = [&obj](const char *key) -> std::optional<std::int64_t> {
        const auto *v = obj.if_contains(key);
        if (!v)
            return std::nullopt;
        if (v->is_int64())
            return v->as_int64();
        if (v->is_uint64())
            return static_cast<std::int64_t>(std::min<std::uint64_t>(v->as_uint64(), INT64_MAX));
        if (v->is_double())
            return static_cast<std::int64_t>(v->as_double());
        return std::nullopt;
    };
    auto text = [&obj](const char *key) -> std::string {
        const auto *v = obj.if_contains(key);
        return v && v->is_string() ? std::string(v->as_string().c_str()) : std::string();
    };
    constexpr std::int64_t skew = 30;
    auto exp = number("exp");
    if (!exp)
        return JwtError{"The JWT 'exp' claim must be a number"};
    if (now > *exp + skew)
        return JwtError{"JWT expired"};
    if (auto nbf = number("nbf"); nbf && now + skew < *nbf)
        return JwtError{"JWT not yet valid"};
    if (auto iat = number("iat"); iat && now + skew < *iat)
        return JwtError{"JWT issued at future"};
    Claims claims;
    claims.json = json::serialize(obj);
    claims.role = text("role");
    claims.sub = text("sub");
    claims.sessionId = text("session_id");
    claims.email = text("email");
    claims.exp = *exp;
    return claims;
}

std::string signJwt(std::string_view payloadJson, std::string_view secret)
{
    std::string signingInput =
        base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(payloadJson);
    return signingInput + "." + base64UrlEncode(hmacSha256(secret, signingInput));
}

} // namespace gx::auth
