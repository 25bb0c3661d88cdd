#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The REST query grammar: what a request asks for, before any name is looked
// up. Nothing here knows the database; the builder checks every name against
// the catalogue afterwards.
namespace gx::rest {

struct ParseError
{
    int status = 400;
    std::string code = "PGRST100";
    std::string message;
    std::string details;
};

struct SelectItem
{
    bool star = false;
    std::string name;  // column or relation
    std::string alias; // empty: the name itself
    bool embedded = false;
    std::vector<SelectItem> children; // for an embedded relation
};

enum class FilterOp
{
    Eq,
    Neq,
    Gt,
    Gte,
    Lt,
    Lte,
    Like,
    Ilike,
    Match,
    Imatch,
    In,
    Is,
    IsDistinct,
    Contains,
    ContainedIn,
    Overlaps,
};

enum class IsValue
{
    Null,
    NotNull,
    True,
    False,
    Unknown,
};

struct Filter
{
    std::vector<std::string> embedPath; // relations before the column, usually empty
    std::string column;                 // empty when the filter is on an embedded relation itself
    bool negate = false;
    FilterOp op = FilterOp::Eq;
    std::string value;             // single-value operators
    std::vector<std::string> list; // in.(...)
    IsValue isValue = IsValue::Null;
};

struct OrderTerm
{
    std::string column;
    std::optional<bool> descending;
    std::optional<bool> nullsFirst;
};

struct Query
{
    bool hasSelect = false;
    std::vector<SelectItem> select;
    std::vector<Filter> filters;
    std::vector<OrderTerm> order;
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;
    std::optional<std::vector<std::string>> columns;
    // Parameters that are not grammar (function arguments of a GET call).
    std::vector<std::pair<std::string, std::string>> plain;
};

template <class T> using Parsed = std::variant<T, ParseError>;

// Limits that keep a hostile query string from costing more than a real one.
inline constexpr std::size_t kMaxQueryParams = 200;
inline constexpr std::size_t kMaxSelectItems = 500;
inline constexpr std::size_t kMaxListItems = 5000;
inline constexpr std::size_t kMaxIdentifier = 63; // PostgreSQL's own name limit

// Splits a raw query string into decoded pairs ("+" is a space, then %xx).
// Refuses NUL bytes and text that is not UTF-8.
Parsed<std::vector<std::pair<std::string, std::string>>> decodeQueryString(std::string_view raw);

// The decoded value of the first parameter named `key`; empty when it is
// missing or the query string does not decode.
std::string queryParameter(std::string_view raw, std::string_view key);

Parsed<std::vector<SelectItem>> parseSelect(std::string_view text);
Parsed<Filter> parseFilter(std::string_view key, std::string_view value);
Parsed<std::vector<OrderTerm>> parseOrder(std::string_view text);
Parsed<std::vector<std::string>> parseColumns(std::string_view text);

// The whole query string. With `forRpcGet`, parameters without an operator
// are kept in `plain` instead of being refused.
Parsed<Query> parseQuery(std::string_view raw, bool forRpcGet = false);

} // namespace gx::rest
