#include "permits/feed_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace gx::permits {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool realDay(int year, int month, int day)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1)
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string isoDate(int year, int month, int day)
{
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

int digitsAt(std::string_view s, std::size_t at, std::size_t count)
{
    if (at + count > s.size())
        return -1;
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

} // namespace

std::string collapsed(std::string_view text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (isSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

std::optional<std::int64_t> parseDollars(std::string_view text)
{
    std::string digits;
    bool point = false;
    int decimals = 0;
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i < text.size() && text[i] == '$')
        ++i;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (point)
                ++decimals;
            digits.push_back(c);
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == ',' || c == ' ') && !point) {
            continue;
        } else if (isSpace(c)) {
            // Only trailing space may follow.
            for (; i < text.size(); ++i)
                if (!isSpace(text[i]))
                    return std::nullopt;
            break;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty() || decimals > 6 || digits.size() - decimals > 13)
        return std::nullopt;
    // Whole cents, the third decimal rounding half up.
    while (decimals < 3) {
        digits.push_back('0');
        ++decimals;
    }
    std::int64_t value = 0;
    for (std::size_t k = 0; k + decimals - 3 < digits.size(); ++k)
        value = value * 10 + (digits[k] - '0');
    // value is now in tenths of a cent, whatever decimals followed the third
    std::int64_t cents = value / 10 + (value % 10 >= 5 ? 1 : 0);
    return cents;
}

std::optional<int> parseUnits(std::string_view text)
{
    auto t = collapsed(text);
    if (t.size() > 2 && t.substr(t.size() - 2) == ".0")
        t.resize(t.size() - 2);
    if (t.empty() || t.size() > 6)
        return std::nullopt;
    int v = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<std::string> parseDate(std::string_view text)
{
    auto t = collapsed(text);
    std::string_view s(t);
    if (s.size() < 10)
        return std::nullopt;
    char sep = s[4];
    if ((sep != '-' && sep != '/') || s[7] != sep)
        return std::nullopt;
    int year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
    if (year < 0 || month < 0 || day < 0 || !realDay(year, month, day))
        return std::nullopt;
    if (s.size() > 10) {
        // A time of day may follow; nothing else.
        if (s[10] != 'T' && s[10] != ' ')
            return std::nullopt;
        for (char c : s.substr(11))
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != '+' &&
                c != '-' && c != 'Z')
                return std::nullopt;
    }
    return isoDate(year, month, day);
}

std::optional<std::string> dateOfMillis(double millis)
{
    if (!std::isfinite(millis))
        return std::nullopt;
    double seconds = std::floor(millis / 1000.0);
    if (seconds < 946684800.0 || seconds > 4102444800.0) // 2000-01-01 to 2100-01-01
        return std::nullopt;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return isoDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string builderOf(std::string_view published)
{
    auto name = collapsed(published);
    std::string lower;
    for (char c : name)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "owner/builder" || lower == "owner builder" || lower == "owner-builder" ||
        lower == "owner" || lower == "homeowner" || lower == "owner / builder")
        return "owner/builder";
    if (lower == "n/a" || lower == "none" || lower == "-" || lower == "unknown" || lower == "tbd")
        return "";
    return name;
}

std::string pageOf(const std::string &pageTemplate, const std::string &permitNumber)
{
    static const std::string marker = "{permit_number}";
    auto at = pageTemplate.find(marker);
    if (pageTemplate.empty() || at == std::string::npos)
        return "";
    std::string encoded;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : permitNumber) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 15]);
        }
    }
    return pageTemplate.substr(0, at) + encoded + pageTemplate.substr(at + marker.size());
}

std::size_t charCount(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace gx::permits
