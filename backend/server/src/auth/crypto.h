#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gx::auth {

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);
std::string hmacSha256(std::string_view key, std::string_view data);
std::string sha256Hex(std::string_view data);
// Equal length and content, in time that does not depend on where they differ.
bool constantTimeEqual(std::string_view a, std::string_view b);
// `bytes` random bytes as base64url text (letters, digits, "-" and "_").
std::string randomToken(std::size_t bytes);
// A code of `digits` decimal digits, evenly drawn.
std::string randomDigits(std::size_t digits);

} // namespace gx::auth
