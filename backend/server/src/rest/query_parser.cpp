#include "rest/query_parser.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace gx::rest {
namespace {

ParseError failure(std::string what, std::string_view input, std::string details)
{
    std::string shown(input.substr(0, 200));
    return ParseError{400, "PGRST100", "\"failed to parse " + what + " (" + shown + ")\"",
                      std::move(details)};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size())
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string decodeComponent(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool identifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == ' ' || static_cast<unsigned char>(c) >= 0x80;
}

// Reads one field name at `pos`: either "quoted" (with "" or \" for a quote)
// or a run of identifier characters, where "-" counts unless it starts "->".
// Stops at anything else; answers nullopt when no name is there.
std::optional<std::string> readName(std::string_view s, std::size_t &pos)
{
    if (pos < s.size() && s[pos] == '"') {
        std::string name;
        std::size_t i = pos + 1;
        while (i < s.size()) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                name.push_back(s[i + 1]);
                i += 2;
            } else if (s[i] == '"') {
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    name.push_back('"');
                    i += 2;
                } else {
                    break;
                }
            } else {
                name.push_back(s[i++]);
            }
        }
        if (i >= s.size() || name.empty() || name.size() > kMaxIdentifier)
            return std::nullopt;
        pos = i + 1;
        return name;
    }
    std::size_t start = pos;
    while (pos < s.size() &&
           (identifierChar(s[pos]) || (s[pos] == '-' && !(pos + 1 < s.size() && s[pos + 1] == '>'))))
        ++pos;
    std::string name(trimSpaces(s.substr(start, pos - start)));
    if (name.empty() || name.size() > kMaxIdentifier) {
        pos = start;
        return std::nullopt;
    }
    return name;
}

// Splits on `sep` outside double quotes and outside parentheses.
std::optional<std::vector<std::string_view>> splitTop(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '(')
            ++depth;
        else if (c == ')') {
            if (--depth < 0)
                return std::nullopt;
        } else if (c == sep && depth == 0) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quoted || depth != 0)
        return std::nullopt;
    parts.push_back(s.substr(start));
    return parts;
}

Parsed<std::vector<SelectItem>> parseSelectLevel(std::string_view text, int depth, std::size_t &count)
{
    std::vector<SelectItem> items;
    auto parts = splitTop(text, ',');
    if (!parts)
        return failure("select", text, "unbalanced quotes or parentheses");
    for (auto raw : *parts) {
        auto part = trimSpaces(raw);
        if (++count > kMaxSelectItems)
            return failure("select", text, "too many columns");
        if (part.empty())
            return failure("select", text, "empty column name");
        if (part == "*") {
            items.push_back(SelectItem{true, "", "", false, {}});
            continue;
        }
        SelectItem item;
        std::size_t pos = 0;
        auto first = readName(part, pos);
        if (!first)
            return failure("select", part, "expecting a column or relation name");
        if (pos < part.size() && part[pos] == ':' && !(pos + 1 < part.size() && part[pos + 1] == ':')) {
            item.alias = *first;
            ++pos;
            while (pos < part.size() && part[pos] == ' ')
                ++pos;
            auto second = readName(part, pos);
            if (!second)
                return failure("select", part, "expecting a name after the alias");
            item.name = *second;
        } else {
            item.name = *first;
        }
        while (pos < part.size() && part[pos] == ' ')
            ++pos;
        if (pos < part.size() && part[pos] == '(') {
            if (depth > 0)
                return failure("select", part, "only one level of embedding is supported");
            if (part.back() != ')')
                return failure("select", part, "expecting \")\"");
            auto inner = part.substr(pos + 1, part.size() - pos - 2);
            auto children = parseSelectLevel(inner, depth + 1, count);
            if (auto *err = std::get_if<ParseError>(&children))
                return *err;
            item.embedded = true;
            item.children = std::move(std::get<std::vector<SelectItem>>(children));
            pos = part.size();
        }
        if (pos != part.size())
            return failure("select", part, "unexpected \"" + std::string(1, part[pos]) + "\"");
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::int64_t> parseInteger(std::string_view s)
{
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// in.(a,"b,c",d): quoted elements may hold , ( ) and backslash escapes;
// unquoted ones run to the next , or ).
Parsed<std::vector<std::string>> parseList(std::string_view value, std::string_view wholeForErrors)
{
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    if (i >= value.size() || value[i] != '(')
        return failure("filter", wholeForErrors, "expecting \"(\"");
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    std::vector<std::string> items;
    for (;;) {
        if (items.size() >= kMaxListItems)
            return failure("filter", wholeForErrors, "too many list elements");
        std::string elem;
        bool quotedOk = false;
        if (i < value.size() && value[i] == '"') {
            // A quoted element must close and be followed by , or ); when it
            // is not, the quote is an ordinary character of an unquoted one.
            std::size_t j = i + 1;
            std::string quoted;
            bool closed = false;
            while (j < value.size()) {
                if (value[j] == '\\' && j + 1 < value.size()) {
                    quoted.push_back(value[j + 1]);
                    j += 2;
                } else if (value[j] == '"') {
                    closed = true;
                    ++j;
                    break;
                } else {
                    quoted.push_back(value[j++]);
                }
            }
            if (closed && j < value.size() && (value[j] == ',' || value[j] == ')')) {
                elem = std::move(quoted);
                i = j;
                quotedOk = true;
            }
        }
        if (!quotedOk) {
            while (i < value.size() && value[i] != ',' && value[i] != ')')
                elem.push_back(value[i++]);
            if (i >= value.size())
                return failure("filter", wholeForErrors, "expecting \")\"");
        }
        items.push_back(std::move(elem));
        if (value[i] == ',') {
            ++i;
            continue;
        }
        ++i; // ')'
        break;
    }
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    if (i != value.size())
        return failure("filter", wholeForErrors, "unexpected text after \")\"");
    return items;
}

struct OperatorName
{
    std::string_view name;
    FilterOp op;
};

constexpr std::array<OperatorName, 15> kOperators{{
    {"eq", FilterOp::Eq},
    {"neq", FilterOp::Neq},
    {"gt", FilterOp::Gt},
    {"gte", FilterOp::Gte},
    {"lt", FilterOp::Lt},
    {"lte", FilterOp::Lte},
    {"like", FilterOp::Like},
    {"ilike", FilterOp::Ilike},
    {"match", FilterOp::Match},
    {"imatch", FilterOp::Imatch},
    {"in", FilterOp::In},
    {"is", FilterOp::Is},
    {"isdistinct", FilterOp::IsDistinct},
    {"cs", FilterOp::Contains},
    {"cd", FilterOp::ContainedIn},
}};

std::optional<FilterOp> operatorNamed(std::string_view name)
{
    for (const auto &entry : kOperators)
        if (entry.name == name)
            return entry.op;
    if (name == "ov")
        return FilterOp::Overlaps;
    return std::nullopt;
}

} // namespace

std::string queryParameter(std::string_view raw, std::string_view key)
{
    auto pairs = decodeQueryString(raw);
    if (auto *list = std::get_if<0>(&pairs))
        for (const auto &[k, v] : *list)
            if (k == key)
                return v;
    return {};
}

Parsed<std::vector<std::pair<std::string, std::string>>> decodeQueryString(std::string_view raw)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= raw.size()) {
        auto end = raw.find('&', start);
        if (end == std::string_view::npos)
            end = raw.size();
        auto piece = raw.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        auto eq = piece.find('=');
        if (eq == std::string_view::npos)
            continue; // a bare name carries no value and is ignored
        if (pairs.size() >= kMaxQueryParams)
            return ParseError{400, "PGRST100", "\"failed to parse query string\"", "too many parameters"};
        auto key = decodeComponent(piece.substr(0, eq));
        auto value = decodeComponent(piece.substr(eq + 1));
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            return ParseError{400, "PGRST100", "\"failed to parse query string\"",
                              "NUL bytes are not allowed"};
        if (!validUtf8(key) || !validUtf8(value))
            return ParseError{400, "PGRST100", "\"failed to parse query string\"", "invalid UTF-8"};
        pairs.emplace_back(std::move(key), std::move(value));
        if (end == raw.size())
            break;
    }
    return pairs;
}

Parsed<std::vector<SelectItem>> parseSelect(std::string_view text)
{
    std::size_t count = 0;
    if (trimSpaces(text).empty())
        return std::vector<SelectItem>{};
    return parseSelectLevel(text, 0, count);
}

Parsed<Filter> parseFilter(std::string_view key, std::string_view value)
{
    Filter filter;
    // The key: relation.relation.column, each part plain or quoted.
    std::vector<std::string> path;
    std::size_t pos = 0;
    for (;;) {
        auto name = readName(key, pos);
        if (!name)
            return failure("filter", key, "expecting a column name");
        path.push_back(*name);
        if (pos == key.size())
            break;
        if (key[pos] != '.')
            return failure("filter", key,
                           "unexpected \"" + std::string(1, key[pos]) + "\" in the column name");
        ++pos;
        if (path.size() >= 2)
            return failure("filter", key, "only one level of embedding is supported");
    }
    filter.column = path.back();
    path.pop_back();
    filter.embedPath = std::move(path);

    std::string whole = std::string(key) + "=" + std::string(value);
    std::string_view rest = value;
    auto nextSegment = [&rest]() -> std::optional<std::string_view> {
        auto dot = rest.find('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        auto seg = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
        return seg;
    };
    auto opText = nextSegment();
    if (opText && *opText == "not") {
        filter.negate = true;
        opText = nextSegment();
    }
    if (!opText) {
        return ParseError{400, "PGRST100",
                          "\"failed to parse filter (" + std::string(value.substr(0, 200)) + ")\"",
                          "unexpected \"" + std::string(value.substr(0, 20)) +
                              "\" expecting \"not\" or operator (eq, gt, ...)"};
    }
    std::string_view opName = *opText;
    auto op = operatorNamed(opName);
    if (!op)
        return failure("filter", whole, "unknown operator \"" + std::string(opName.substr(0, 20)) + "\"");
    filter.op = *op;
    switch (filter.op) {
    case FilterOp::In: {
        auto list = parseList(rest, whole);
        if (auto *err = std::get_if<ParseError>(&list))
            return *err;
        filter.list = std::move(std::get<std::vector<std::string>>(list));
        break;
    }
    case FilterOp::Is: {
        auto v = lower(rest);
        if (v == "null")
            filter.isValue = IsValue::Null;
        else if (v == "not_null")
            filter.isValue = IsValue::NotNull;
        else if (v == "true")
            filter.isValue = IsValue::True;
        else if (v == "false")
            filter.isValue = IsValue::False;
        else if (v == "unknown")
            filter.isValue = IsValue::Unknown;
        else
            return failure("filter", whole, "expecting null, not_null, true, false or unknown");
        break;
    }
    case FilterOp::Eq:
    case FilterOp::Neq:
    case FilterOp::Gt:
    case FilterOp::Gte:
    case FilterOp::Lt:
    case FilterOp::Lte:
    case FilterOp::Like:
    case FilterOp::Ilike:
    case FilterOp::Match:
    case FilterOp::Imatch:
    case FilterOp::IsDistinct:
    case FilterOp::Contains:
    case FilterOp::ContainedIn:
    case FilterOp::Overlaps:
        filter.value = std::string(rest);
        break;
    }
    return filter;
}

Parsed<std::vector<OrderTerm>> parseOrder(std::string_view text)
{
    std::vector<OrderTerm> terms;
    auto parts = splitTop(text, ',');
    if (!parts)
        return failure("order", text, "unbalanced quotes");
    if (parts->size() > kMaxSelectItems)
        return failure("order", text, "too many order terms");
    for (auto raw : *parts) {
        auto part = trimSpaces(raw);
        std::size_t pos = 0;
        auto name = readName(part, pos);
        if (!name)
            return failure("order", text, "expecting a column name");
        OrderTerm term;
        term.column = *name;
        auto modifiers = part.substr(pos);
        while (!modifiers.empty()) {
            if (modifiers.front() != '.')
                return failure("order", text, "unexpected \"" + std::string(1, modifiers.front()) + "\"");
            modifiers.remove_prefix(1);
            auto dot = modifiers.find('.');
            auto word = modifiers.substr(0, dot);
            modifiers.remove_prefix(dot == std::string_view::npos ? modifiers.size() : dot);
            if (word == "asc" && !term.descending && !term.nullsFirst)
                term.descending = false;
            else if (word == "desc" && !term.descending && !term.nullsFirst)
                term.descending = true;
            else if (word == "nullsfirst" && !term.nullsFirst)
                term.nullsFirst = true;
            else if (word == "nullslast" && !term.nullsFirst)
                term.nullsFirst = false;
            else
                return failure("order", text, "expecting asc, desc, nullsfirst or nullslast");
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

Parsed<std::vector<std::string>> parseColumns(std::string_view text)
{
    std::vector<std::string> names;
    auto parts = splitTop(text, ',');
    if (!parts)
        return failure("columns", text, "unbalanced quotes");
    for (auto raw : *parts) {
        auto part = trimSpaces(raw);
        std::size_t pos = 0;
        auto name = readName(part, pos);
        if (!name || pos != part.size())
            return failure("columns", text, "expecting a column name");
        names.push_back(*name);
        if (names.size() > kMaxSelectItems)
            return failure("columns", text, "too many columns");
    }
    return names;
}

Parsed<Query> parseQuery(std::string_view raw, bool forRpcGet)
{
    auto decoded = decodeQueryString(raw);
    if (auto *err = std::get_if<ParseError>(&decoded))
        return *err;
    Query query;
    for (auto &[key, value] : std::get<0>(decoded)) {
        if (key == "select") {
            auto items = parseSelect(value);
            if (auto *err = std::get_if<ParseError>(&items))
                return *err;
            query.hasSelect = true;
            query.select = std::move(std::get<0>(items));
        } else if (key == "order") {
            auto terms = parseOrder(value);
            if (auto *err = std::get_if<ParseError>(&terms))
                return *err;
            query.order = std::move(std::get<0>(terms));
        } else if (key == "limit") {
            // A limit that is not a number is ignored, as the hosted service does.
            if (auto n = parseInteger(value)) {
                if (*n < 0)
                    return ParseError{416, "PGRST103", "Requested range not satisfiable",
                                      "Limit should be greater than or equal to zero."};
                query.limit = *n;
            }
        } else if (key == "offset") {
            if (auto n = parseInteger(value); n && *n > 0)
                query.offset = *n;
        } else if (key == "columns") {
            auto names = parseColumns(value);
            if (auto *err = std::get_if<ParseError>(&names))
                return *err;
            query.columns = std::move(std::get<0>(names));
        } else if (key == "apikey" || key == "on_conflict") {
            // the key is checked by the gateway; conflicts are not part of this service
        } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
            return failure("logic tree", value, "or/and trees are not supported");
        } else {
            auto filter = parseFilter(key, value);
            if (auto *err = std::get_if<ParseError>(&filter)) {
                if (forRpcGet && value.find('.') == std::string::npos) {
                    query.plain.emplace_back(key, value);
                    continue;
                }
                return *err;
            }
            query.filters.push_back(std::move(std::get<Filter>(filter)));
        }
    }
    return query;
}

} // namespace gx::rest
