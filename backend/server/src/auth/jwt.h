#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace gx::auth {

struct Claims
{
    std::string json; // the payload as sent, for request.jwt.claims
    std::string role;
    std::string sub;
    std::string sessionId;
    std::string email;
    std::int64_t exp = 0;
};

struct JwtError
{
    std::string message;
};

// HS256 only: any other algorithm, a bad signature, or a token past its
// expiry (with 30 s of clock skew) is refused. A token without "exp" is
// refused too: this server never issues one.
std::variant<Claims, JwtError> verifyJwt(std::string_view token, std::string_view secret, std::int64_t now);

// The token of an "Authorization: Bearer …" header value (the scheme in
// any case, spaces before the token skipped); nullopt for any other scheme
// or an empty token.
std::optional<std::string_view> bearerToken(std::string_view header);

std::string signJwt(std::string_view payloadJson, std::string_view secret);

} // namespace gx::auth
