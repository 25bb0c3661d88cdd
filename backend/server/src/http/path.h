#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gx::http {

// Percent-decodes one path part; refuses NUL bytes and broken escapes.
std::optional<std::string> decodePathSegment(std::string_view raw);

} // namespace gx::http
