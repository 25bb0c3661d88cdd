#pragma once

#include <string>
#include <string_view>

namespace gx {

// A JSON string literal for `text`, quotes included.
std::string jsonString(std::string_view text);

} // namespace gx
