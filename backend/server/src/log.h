#pragma once

#include <string_view>

namespace gx {

// One line on standard error with a UTC time stamp. Callers never pass
// secrets (codes, tokens, passwords, keys).
void logLine(std::string_view text);

} // namespace gx
