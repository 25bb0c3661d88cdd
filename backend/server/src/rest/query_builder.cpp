#include "rest/query_builder.h"

#include <algorithm>
#include <set>

#include <boost/json.hpp>

namespace gx::rest {
namespace {

namespace json = boost::json;

// Collects SQL text and its bound values; a value only ever becomes "$n".
class Writer
{
public:
    std::string bind(std::string value)
    {
        m_params.emplace_back(std::move(value));
        return "$" + std::to_string(m_params.size());
    }
    db::Params take() { return std::move(m_params); }

private:
    db::Params m_params;
};

BuildError unknownColumn(const std::string &table, const std::string &column)
{
    return BuildError{400, "42703", "column " + table + "." + column + " does not exist", std::nullopt,
                      std::nullopt};
}

std::string qualified(const db::Table &table)
{
    return "\"public\"." + quoteIdent(table.name);
}

// How a relation named in a select list joins its parent.
struct Embed
{
    const db::Table *table = nullptr;
    bool toMany = false;
    std::vector<std::pair<std::string, std::string>> join; // (child column, parent column)
};

bool isUniqueKey(const db::Table &table, const std::vector<std::string> &columns)
{
    std::set<std::string> wanted(columns.begin(), columns.end());
    for (const auto &key : table.uniqueKeys)
        if (std::set<std::string>(key.begin(), key.end()) == wanted)
            return true;
    return false;
}

Built<Embed> resolveEmbed(const db::Catalogue &cat, const db::Table &parent, const std::string &name)
{
    const db::Table *other = cat.table(name);
    if (!other)
        return BuildError{400, "PGRST200",
                          "Could not find a relationship between '" + parent.name + "' and '" + name +
                              "' in the schema cache",
                          std::nullopt, std::nullopt};
    std::vector<Embed> found;
    for (const auto &fk : cat.foreignKeys()) {
        if (fk.table == other->name && fk.refTable == parent.name) {
            Embed e{other, !isUniqueKey(*other, fk.columns), {}};
            for (std::size_t i = 0; i < fk.columns.size(); ++i)
                e.join.emplace_back(fk.columns[i], fk.refColumns[i]);
            found.push_back(std::move(e));
        }
        if (fk.table == parent.name && fk.refTable == other->name && fk.table != fk.refTable) {
            Embed e{other, false, {}};
            for (std::size_t i = 0; i < fk.columns.size(); ++i)
                e.join.emplace_back(fk.refColumns[i], fk.columns[i]);
            found.push_back(std::move(e));
        }
    }
    if (found.empty())
        return BuildError{400, "PGRST200",
                          "Could not find a relationship between '" + parent.name + "' and '" + name +
                              "' in the schema cache",
                          std::nullopt, std::nullopt};
    if (found.size() > 1)
        return BuildError{300, "PGRST201",
                          "Could not embed because more than one relationship was found for '" + parent.name +
                              "' and '" + name + "'",
                          std::nullopt, std::nullopt};
    return found.front();
}

std::string likePattern(std::string value)
{
    std::replace(value.begin(), value.end(), '*', '%');
    return value;
}

Built<std::string> filterSql(const db::Table &table, const std::string &alias, const Filter &f, Writer &w)
{
    const db::Column *col = table.column(f.column);
    if (!col)
        return unknownColumn(table.name, f.column);
    std::string lhs = alias + "." + quoteIdent(col->name);
    std::string expr;
    switch (f.op) {
    case FilterOp::Eq:
        expr = lhs + " = " + w.bind(f.value);
        break;
    case FilterOp::Neq:
        expr = lhs + " <> " + w.bind(f.value);
        break;
    case FilterOp::Gt:
        expr = lhs + " > " + w.bind(f.value);
        break;
    case FilterOp::Gte:
        expr = lhs + " >= " + w.bind(f.value);
        break;
    case FilterOp::Lt:
        expr = lhs + " < " + w.bind(f.value);
        break;
    case FilterOp::Lte:
        expr = lhs + " <= " + w.bind(f.value);
        break;
    case FilterOp::Like:
        expr = lhs + " like " + w.bind(likePattern(f.value));
        break;
    case FilterOp::Ilike:
        expr = lhs + " ilike " + w.bind(likePattern(f.value));
        break;
    case FilterOp::Match:
        expr = lhs + " ~ " + w.bind(f.value);
        break;
    case FilterOp::Imatch:
        expr = lhs + " ~* " + w.bind(f.value);
        break;
    case FilterOp::In:
        expr = lhs + " = any(" + w.bind(arrayLiteral(f.list)) + ")";
        break;
    case FilterOp::IsDistinct:
        expr = lhs + " is distinct from " + w.bind(f.value);
        break;
    case FilterOp::Contains:
        expr = lhs + " @> " + w.bind(f.value);
        break;
    case FilterOp::ContainedIn:
        expr = lhs + " <@ " + w.bind(f.value);
        break;
    case FilterOp::Overlaps:
        expr = lhs + " && " + w.bind(f.value);
        break;
    case FilterOp::Is:
        switch (f.isValue) {
        case IsValue::Null:
            expr = lhs + " is null";
            break;
        case IsValue::NotNull:
            expr = lhs + " is not null";
            break;
        case IsValue::True:
            expr = lhs + " is true";
            break;
        case IsValue::False:
            expr = lhs + " is false";
            break;
        case IsValue::Unknown:
            expr = lhs + " is unknown";
            break;
        }
        break;
    }
    return f.negate ? "not (" + expr + ")" : expr;
}

std::string joinCondition(const Embed &e, const std::string &childAlias, const std::string &parentAlias)
{
    std::string sql;
    for (const auto &[childCol, parentCol] : e.join) {
        if (!sql.empty())
            sql += " and ";
        sql += childAlias + "." + quoteIdent(childCol) + " = " + parentAlias + "." + quoteIdent(parentCol);
    }
    return sql;
}

// Everything a select list brings: the embedded relations by output name.
struct EmbedUse
{
    std::string relation;
    Embed embed;
    const SelectItem *item = nullptr;
};

struct Plan
{
    std::vector<EmbedUse> embeds;
};

const EmbedUse *embedNamed(const Plan &plan, const std::string &name)
{
    for (const auto &use : plan.embeds)
        if (use.relation == name || (use.item && use.item->alias == name))
            return &use;
    return nullptr;
}

Built<Plan> planEmbeds(const db::Catalogue &cat, const db::Table &table, const Query &query)
{
    Plan plan;
    for (const auto &item : query.select) {
        if (!item.embedded)
            continue;
        auto embed = resolveEmbed(cat, table, item.name);
        if (auto *err = std::get_if<BuildError>(&embed))
            return *err;
        plan.embeds.push_back(EmbedUse{item.name, std::get<Embed>(embed), &item});
    }
    return plan;
}

// Filters of one embedded relation, applied inside its subquery.
Built<std::string> embedFilters(const Query &query, const EmbedUse &use, Writer &w)
{
    std::string sql;
    for (const auto &f : query.filters) {
        if (f.embedPath.size() != 1 || (f.embedPath[0] != use.relation && f.embedPath[0] != use.item->alias))
            continue;
        auto one = filterSql(*use.embed.table, "_c", f, w);
        if (auto *err = std::get_if<BuildError>(&one))
            return *err;
        sql += " and " + std::get<std::string>(one);
    }
    return sql;
}

Built<std::string> columnList(const db::Table &table, const std::vector<SelectItem> &items,
                              const std::string &alias)
{
    std::string sql;
    for (const auto &item : items) {
        if (!sql.empty())
            sql += ", ";
        if (item.star) {
            sql += alias + ".*";
            continue;
        }
        if (item.embedded)
            return BuildError{400, "PGRST100", "only one level of embedding is supported", std::nullopt,
                              std::nullopt};
        const db::Column *col = table.column(item.name);
        if (!col)
            return unknownColumn(table.name, item.name);
        sql += alias + "." + quoteIdent(col->name);
        if (!item.alias.empty())
            sql += " as " + quoteIdent(item.alias);
    }
    return sql.empty() ? alias + ".*" : sql;
}

Built<std::string> selectList(const db::Table &table, const Query &query, const Plan &plan, Writer &w)
{
    if (query.select.empty())
        return std::string("_t.*");
    std::string sql;
    for (const auto &item : query.select) {
        if (!sql.empty())
            sql += ", ";
        if (!item.embedded) {
            auto one = columnList(table, {item}, "_t");
            if (auto *err = std::get_if<BuildError>(&one))
                return *err;
            sql += std::get<std::string>(one);
            continue;
        }
        const EmbedUse *use = nullptr;
        for (const auto &u : plan.embeds)
            if (u.item == &item)
                use = &u;
        auto inner = columnList(*use->embed.table, item.children, "_c");
        if (auto *err = std::get_if<BuildError>(&inner))
            return *err;
        auto filters = embedFilters(query, *use, w);
        if (auto *err = std::get_if<BuildError>(&filters))
            return *err;
        std::string from = " from " + qualified(*use->embed.table) + " _c where " +
                           joinCondition(use->embed, "_c", "_t") + std::get<std::string>(filters);
        std::string name = quoteIdent(item.alias.empty() ? item.name : item.alias);
        if (use->embed.toMany)
            sql += "coalesce((select json_agg(_e) from (select " + std::get<std::string>(inner) + from +
                   ") _e), '[]'::json) as " + name;
        else
            sql += "(select row_to_json(_e) from (select " + std::get<std::string>(inner) + from +
                   " limit 1) _e) as " + name;
    }
    return sql;
}

// The where clause of the top-level rows. A filter naming an embedded
// relation rather than a column asks whether it has rows (is.null / not.is.null).
Built<std::string> whereClause(const db::Catalogue &cat, const db::Table &table, const Query &query,
                               const Plan &plan, Writer &w)
{
    std::string sql;
    for (const auto &f : query.filters) {
        std::string one;
        if (!f.embedPath.empty()) {
            const EmbedUse *use = embedNamed(plan, f.embedPath[0]);
            if (!use)
                return BuildError{400, "PGRST108",
                                  "'" + f.embedPath[0] + "' is not an embedded resource in this request",
                                  std::nullopt, std::nullopt};
            continue; // applied inside the embedded subquery
        }
        if (!table.column(f.column)) {
            const EmbedUse *use = embedNamed(plan, f.column);
            Embed standalone;
            if (!use) {
                // Not a column: perhaps a relation asked about without embedding it.
                if (!cat.table(f.column))
                    return unknownColumn(table.name, f.column);
                auto resolved = resolveEmbed(cat, table, f.column);
                if (auto *err = std::get_if<BuildError>(&resolved))
                    return *err;
                standalone = std::get<Embed>(resolved);
            }
            if (f.op != FilterOp::Is || (f.isValue != IsValue::Null && f.isValue != IsValue::NotNull))
                return BuildError{400, "PGRST100", "\"failed to parse filter (" + f.column + ")\"",
                                  "only is.null and not.is.null apply to an embedded resource", std::nullopt};
            const Embed &embed = use ? use->embed : standalone;
            std::string extra;
            if (use) {
                auto filters = embedFilters(query, *use, w);
                if (auto *err = std::get_if<BuildError>(&filters))
                    return *err;
                extra = std::get<std::string>(filters);
            }
            bool wantRows = (f.isValue == IsValue::NotNull) != f.negate;
            one = std::string(wantRows ? "exists" : "not exists") + " (select 1 from " +
                  qualified(*embed.table) + " _c where " + joinCondition(embed, "_c", "_t") + extra + ")";
        } else {
            auto built = filterSql(table, "_t", f, w);
            if (auto *err = std::get_if<BuildError>(&built))
                return *err;
            one = std::get<std::string>(built);
        }
        sql += sql.empty() ? " where " : " and ";
        sql += one;
    }
    return sql;
}

Built<std::string> orderClause(const db::Table &table, const Query &query)
{
    std::string sql;
    for (const auto &term : query.order) {
        const db::Column *col = table.column(term.column);
        if (!col)
            return unknownColumn(table.name, term.column);
        sql += sql.empty() ? " order by " : ", ";
        sql += "_t." + quoteIdent(col->name);
        if (term.descending)
            sql += *term.descending ? " desc" : " asc";
        if (term.nullsFirst)
            sql += *term.nullsFirst ? " nulls first" : " nulls last";
    }
    return sql;
}

template <class T> const BuildError *errorIn(const Built<T> &b)
{
    return std::get_if<BuildError>(&b);
}

// The shared tail of writes that answer rows: shape the returned rows as a
// read would.
Built<std::string> representationTail(const db::Table &table, const Query &query, const Plan &plan, Writer &w)
{
    auto list = selectList(table, query, plan, w);
    if (auto *err = errorIn(list))
        return *err;
    return " select coalesce(json_agg(_r), '[]')::text, count(*)::text from (select " +
           std::get<std::string>(list) + " from _w _t) _r";
}

} // namespace

http::ApiError answerTooLarge()
{
    return http::ApiError(400, "54000",
                          "The answer would be larger than " + std::to_string(kMaxAnswerBytes >> 20) +
                              " MB. Ask for fewer rows or columns at a time.");
}

std::string quoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += "\"\"";
        else
            out.push_back(c);
    }
    out += "\"";
    return out;
}

std::string arrayLiteral(const std::vector<std::string> &items)
{
    if (items.size() == 1 && items[0].empty())
        return "{}";
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ",";
        out += "\"";
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(c);
        }
        out += "\"";
    }
    out += "}";
    return out;
}

const db::Table *findTable(const db::Catalogue &cat, const std::string &name)
{
    return cat.table(name);
}

Built<Statement> buildRead(const db::Catalogue &cat, const db::Table &table, const Query &query, bool count)
{
    Writer w;
    auto plan = planEmbeds(cat, table, query);
    if (auto *err = errorIn(plan))
        return *err;
    const Plan &p = std::get<Plan>(plan);
    auto list = selectList(table, query, p, w);
    if (auto *err = errorIn(list))
        return *err;
    auto where = whereClause(cat, table, query, p, w);
    if (auto *err = errorIn(where))
        return *err;
    auto order = orderClause(table, query);
    if (auto *err = errorIn(order))
        return *err;
    std::string from = " from " + qualified(table) + " _t" + std::get<std::string>(where);
    std::string inner = "select " + std::get<std::string>(list) + from + std::get<std::string>(order);
    inner += " limit " + w.bind(std::to_string(query.limit ? std::min(*query.limit, kMaxRows) : kMaxRows));
    if (query.offset)
        inner += " offset " + w.bind(std::to_string(*query.offset));
    std::string rows = "select coalesce(json_agg(_r), '[]')::text as b, count(*)::text as n";
    if (count)
        rows += ", (select count(*)" + from + ")::text as t";
    rows += " from (" + inner + ") _r";
    // The size is weighed where the answer is made, so an answer too large
    // never travels to the server at all.
    std::string sql = "select case when octet_length(_a.b) <= " + w.bind(std::to_string(kMaxAnswerBytes)) +
                      " then _a.b end, _a.n" + (count ? ", _a.t" : "") + ", octet_length(_a.b)::text from (" +
                      rows + ") _a";
    return Statement{std::move(sql), w.take(), true, count, true};
}

Built<Statement> buildInsert(const db::Catalogue &cat, const db::Table &table, const Query &query,
                             const json::value &body, bool representation)
{
    json::array rows;
    if (body.is_object())
        rows.push_back(body);
    else if (body.is_array())
        rows = body.as_array();
    else
        return BuildError{400, "PGRST102", "Empty or invalid json", std::nullopt, std::nullopt};
    std::vector<std::string> keys;
    if (query.columns) {
        keys = *query.columns;
    } else if (!rows.empty()) {
        if (!rows[0].is_object())
            return BuildError{400, "PGRST102", "Empty or invalid json", std::nullopt, std::nullopt};
        for (const auto &kv : rows[0].as_object())
            keys.emplace_back(kv.key());
    }
    std::set<std::string> keySet(keys.begin(), keys.end());
    for (const auto &row : rows) {
        if (!row.is_object())
            return BuildError{400, "PGRST102", "All object keys must match", std::nullopt, std::nullopt};
        if (query.columns)
            continue;
        const auto &obj = row.as_object();
        if (obj.size() != keySet.size())
            return BuildError{400, "PGRST102", "All object keys must match", std::nullopt, std::nullopt};
        for (const auto &kv : obj)
            if (!keySet.count(std::string(kv.key())))
                return BuildError{400, "PGRST102", "All object keys must match", std::nullopt, std::nullopt};
    }
    std::string names;
    for (const auto &key : keys) {
        const db::Column *col = table.column(key);
        if (!col)
            return BuildError{400, "PGRST204",
                              "Could not find the '" + key + "' column of '" + table.name +
                                  "' in the schema cache",
                              std::nullopt, std::nullopt};
        if (!names.empty())
            names += ", ";
        names += quoteIdent(col->name);
    }
    Writer w;
    std::string insert = "insert into " + qualified(table) + " as _t ";
    if (keys.empty()) {
        // A row of defaults only; several empty rows cannot be told apart.
        if (rows.size() > 1)
            return BuildError{400, "PGRST102", "All object keys must match", std::nullopt, std::nullopt};
        insert += "default values";
    } else {
        insert += "(" + names + ") select " + names +
                  " from json_populate_recordset(null::" + qualified(table) + ", " +
                  w.bind(json::serialize(rows)) + "::json)";
    }
    if (!representation)
        return Statement{std::move(insert), w.take(), false, false};
    auto plan = planEmbeds(cat, table, query);
    if (auto *err = errorIn(plan))
        return *err;
    auto tail = representationTail(table, query, std::get<Plan>(plan), w);
    if (auto *err = errorIn(tail))
        return *err;
    return Statement{"with _w as (" + insert + " returning _t.*)" + std::get<std::string>(tail), w.take(),
                     true, false};
}

Built<Statement> buildUpdate(const db::Catalogue &cat, const db::Table &table, const Query &query,
                             const json::object &patch, bool representation)
{
    std::string sets;
    for (const auto &kv : patch) {
        std::string key(kv.key());
        const db::Column *col = table.column(key);
        if (!col)
            return BuildError{400, "PGRST204",
                              "Could not find the '" + key + "' column of '" + table.name +
                                  "' in the schema cache",
                              std::nullopt, std::nullopt};
        if (!sets.empty())
            sets += ", ";
        sets += quoteIdent(col->name) + " = _b." + quoteIdent(col->name);
    }
    Writer w;
    auto plan = planEmbeds(cat, table, query);
    if (auto *err = errorIn(plan))
        return *err;
    std::string patchParam = w.bind(json::serialize(patch));
    auto where = whereClause(cat, table, query, std::get<Plan>(plan), w);
    if (auto *err = errorIn(where))
        return *err;
    std::string update = "update " + qualified(table) + " as _t set " + sets +
                         " from json_populate_record(null::" + qualified(table) + ", " + patchParam +
                         "::json) as _b" + std::get<std::string>(where);
    if (!representation)
        return Statement{std::move(update), w.take(), false, false};
    auto tail = representationTail(table, query, std::get<Plan>(plan), w);
    if (auto *err = errorIn(tail))
        return *err;
    return Statement{"with _w as (" + update + " returning _t.*)" + std::get<std::string>(tail), w.take(),
                     true, false};
}

Built<Statement> buildDelete(const db::Catalogue &cat, const db::Table &table, const Query &query,
                             bool representation)
{
    Writer w;
    auto plan = planEmbeds(cat, table, query);
    if (auto *err = errorIn(plan))
        return *err;
    auto where = whereClause(cat, table, query, std::get<Plan>(plan), w);
    if (auto *err = errorIn(where))
        return *err;
    std::string del = "delete from " + qualified(table) + " as _t" + std::get<std::string>(where);
    if (!representation)
        return Statement{std::move(del), w.take(), false, false};
    auto tail = representationTail(table, query, std::get<Plan>(plan), w);
    if (auto *err = errorIn(tail))
        return *err;
    return Statement{"with _w as (" + del + " returning _t.*)" + std::get<std::string>(tail), w.take(), true,
                     false};
}

} // namespace gx::rest
