#pragma once

#include "db/catalogue.h"
#include "db/pool.h"
#include "http/api_error.h"
#include "rest/query_parser.h"

#include <optional>
#include <string>
#include <variant>

#include <boost/json/value.hpp>

namespace gx::rest {

// A request the catalogue or the body refuses: a REST failure.
using BuildError = http::ApiError;

// The most rows a read answers, as the hosted service's row limit: a read
// without a limit, or with a larger one, gets this many.
inline constexpr std::int64_t kMaxRows = 1000;
// The largest answer body the database hands the server; a larger one is
// refused with kAnswerTooLarge instead of being sent.
inline constexpr std::int64_t kMaxAnswerBytes = 8 << 20;
http::ApiError answerTooLarge();

// One statement. With `returnsRows` it answers one row: the JSON body,
// the number of rows and, when counted, the total; with `sized` the body is
// null when it would pass kMaxAnswerBytes and the last column is its size.
// Otherwise the affected row count is the statement's own.
struct Statement
{
    std::string sql;
    db::Params params;
    bool returnsRows = true;
    bool counted = false;
    bool sized = false;
};

template <class T> using Built = std::variant<T, BuildError>;

// A name in double quotes, inner quotes doubled. Only catalogue names and
// aliases pass through here; values never do.
std::string quoteIdent(std::string_view name);

// The array literal text for in.(…): each element quoted and escaped.
std::string arrayLiteral(const std::vector<std::string> &items);

const db::Table *findTable(const db::Catalogue &cat, const std::string &name);

Built<Statement> buildRead(const db::Catalogue &cat, const db::Table &table, const Query &query, bool count);
Built<Statement> buildInsert(const db::Catalogue &cat, const db::Table &table, const Query &query,
                             const boost::json::value &body, bool representation);
Built<Statement> buildUpdate(const db::Catalogue &cat, const db::Table &table, const Query &query,
                             const boost::json::object &patch, bool representation);
Built<Statement> buildDelete(const db::Catalogue &cat, const db::Table &table, const Query &query,
                             bool representation);

} // namespace gx::rest
