#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gx {

// A JSON string literal for `text`, quotes included.
std::string jsonString(std::string_view text);

// {"code":…,"message":…,"details":…,"hint":…}: the REST error body.
std::string restErrorBody(std::string_view code, std::string_view message,
                          const std::optional<std::string> &details = std::nullopt,
                          const std::optional<std::string> &hint = std::nullopt);

} // namespace gx
