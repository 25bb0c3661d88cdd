#include "export/csv_cells.h"

namespace gx::exporting {

void appendCell(std::string &line, std::string_view value, bool isNull, bool numeric)
{
    if (isNull)
        return;
    bool formula = !numeric && !value.empty() &&
                   (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@' ||
                    value[0] == '\t' || value[0] == '\r');
    bool quoted = value.find_first_of("\",\r\n") != std::string_view::npos;
    if (quoted)
        line.push_back('"');
    if (formula)
        line.push_back('\'');
    for (char c : value) {
        if (c == '"' && quoted)
            line.push_back('"');
        line.push_back(c);
    }
    if (quoted)
        line.push_back('"');
}

} // namespace gx::exporting
