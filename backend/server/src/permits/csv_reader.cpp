#include "permits/csv_reader.h"

namespace gx::permits {

CsvTable readCsv(std::string_view text, char separator, int maxRows)
{
    CsvTable table;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field began with a quote
    bool anyInRow = false;  // the line has anything at all
    bool headerDone = false;
    auto endRow = [&]() -> bool {
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
        // Blank lines carry no row.
        bool blank = row.size() == 1 && row[0].empty() && !anyInRow;
        anyInRow = false;
        if (blank) {
            row.clear();
            return true;
        }
        if (!headerDone) {
            table.header = std::move(row);
            headerDone = true;
        } else {
            if (static_cast<int>(table.rows.size()) >= maxRows) {
                table.error = "it has more than " + std::to_string(maxRows) + " rows";
                return false;
            }
            table.rows.push_back(std::move(row));
        }
        row.clear();
        return true;
    };
    std::size_t line = 1;
    std::size_t quoteLine = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n')
                    ++line;
                field.push_back(c);
            }
            continue;
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = true;
            quoteLine = line;
            wasQuoted = true;
            anyInRow = true;
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
            anyInRow = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            ++line;
            if (!endRow())
                return table;
        } else {
            field.push_back(c);
            anyInRow = true;
        }
    }
    if (quoted) {
        table.error = "a quoted field that starts on line " + std::to_string(quoteLine) + " never ends";
        return table;
    }
    if (!field.empty() || !row.empty() || anyInRow)
        endRow();
    if (!headerDone && !table.error)
        table.error = "it is empty";
    return table;
}

} // namespace gx::permits
