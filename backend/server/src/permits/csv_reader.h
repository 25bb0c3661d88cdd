#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gx::permits {

// A CSV file as RFC 4180 writes it, with the separator of the export (a comma,
// or a semicolon in exports made for spreadsheets that use the comma as the
// decimal mark): fields in double quotes may hold separators, line breaks
// and doubled quotes; lines end in CRLF or LF; a byte-order mark is dropped.
// Answers the rows, or why the text is not CSV (a quote that never closes).
// More than `maxRows` rows (after the header) stops the reading with an error,
// so a huge file is refused whole instead of read half.
struct CsvTable
{
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::optional<std::string> error;
};

CsvTable readCsv(std::string_view text, char separator, int maxRows);

} // namespace gx::permits
