#pragma once

#include <string>
#include <string_view>

namespace gx::text {

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string lowerAscii(std::string_view s);
// Without leading and trailing spaces and tabs.
std::string_view trimmed(std::string_view s);
// 0-15 for a hexadecimal digit, else -1.
int hexValue(char c);
// Whether `id` has the shape of a uuid: 8-4-4-4-12 hexadecimal digits.
bool looksLikeUuid(std::string_view id);
// A media type without its parameters, trimmed and in lower case:
// "Image/JPEG; q=1" is "image/jpeg".
std::string bareMediaType(std::string_view type);
// The text with every byte sequence that is not UTF-8 replaced by U+FFFD, so
// bytes from a request never leave the server as broken JSON.
std::string validUtf8(std::string_view s);

} // namespace gx::text
