#pragma once

#include <string>
#include <string_view>

namespace gx::exporting {

// The CSV form every file of the office app has, so a spreadsheet opens the
// export as it opens the payroll file: a byte-order mark first, CRLF line
// ends, cells quoted where they must be, and text that starts like a formula
// (= + - @ tab CR) led by a ' so that it is never run. Numbers stay as they
// are, minus signs included.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Appends one cell; a null cell is empty.
void appendCell(std::string &line, std::string_view value, bool isNull, bool numeric);

} // namespace gx::exporting
