#include "db/pg_error.h"

#include "common/text.h"

namespace gx::db {

using text::startsWith;

int httpStatusFor(const DbError &error, bool anonymous)
{
    const std::string &c = error.sqlstate;
    if (startsWith(c, "08"))
        return 503;
    if (startsWith(c, "09"))
        return 500;
    if (startsWith(c, "0L") || startsWith(c, "0P"))
        return 403;
    if (c == "23503" || c == "23505")
        return 409;
    if (c == "25006")
        return 405;
    if (c == "21000") {
        std::string_view tail = "requires a WHERE clause";
        bool safeUpdate = error.message.size() >= tail.size() &&
                          error.message.compare(error.message.size() - tail.size(), tail.size(), tail) == 0;
        return safeUpdate ? 400 : 500;
    }
    if (startsWith(c, "25"))
        return 500;
    if (startsWith(c, "28"))
        return 403;
    if (startsWith(c, "2D") || startsWith(c, "38") || startsWith(c, "39") || startsWith(c, "3B"))
        return 500;
    if (startsWith(c, "40"))
        return 500;
    if (c == "53400")
        return 500;
    if (startsWith(c, "53"))
        return 503;
    if (startsWith(c, "54") || startsWith(c, "55"))
        return 500;
    if (c == "57P01")
        return 503;
    if (startsWith(c, "57") || startsWith(c, "58") || startsWith(c, "F0") || startsWith(c, "HV"))
        return 500;
    if (c == "P0001")
        return 400;
    if (startsWith(c, "P0") || startsWith(c, "XX"))
        return 500;
    if (c == "42883")
        return 404;
    if (c == "42P01")
        return 404;
    if (c == "42P17")
        return 500;
    if (c == "42501")
        return anonymous ? 401 : 403;
    if (startsWith(c, "PT") && c.size() == 5) {
        int status = 0;
        for (char d : c.substr(2)) {
            if (d < '0' || d > '9')
                return 500;
            status = status * 10 + (d - '0');
        }
        return status >= 100 ? status : 500;
    }
    return 400;
}

bool meansUnreachable(const DbError &error)
{
    const std::string &c = error.sqlstate;
    return startsWith(c, "08") || c == "57P01" || c == "57P02" || c == "57P03";
}

bool isRefusal(const DbError &error)
{
    const std::string &c = error.sqlstate;
    return startsWith(c, "P0") || startsWith(c, "PT") || c == "42501" || c == "22023" || c == "23514" ||
           c == "40001" || c == "54000";
}

} // namespace gx::db
