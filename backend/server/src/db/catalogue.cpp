#include "db/catalogue.h"

#include "common/log.h"
#include "db/pool.h"

#include <boost/json.hpp>

namespace gx::db {

const Column *Table::column(const std::string &wanted) const
{
    for (const auto &c : columns)
        if (c.name == wanted)
            return &c;
    return nullptr;
}

const Table *Catalogue::table(const std::string &name) const
{
    auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : &it->second;
}

std::vector<const Function *> Catalogue::functions(const std::string &name) const
{
    std::vector<const Function *> found;
    auto [first, last] = m_functions.equal_range(name);
    for (auto it = first; it != last; ++it)
        found.push_back(&it->second);
    return found;
}

std::shared_ptr<const Catalogue> Catalogue::make(std::vector<Table> tables, std::vector<ForeignKey> keys,
                                                 std::vector<Function> functions)
{
    auto cat = std::make_shared<Catalogue>();
    for (auto &t : tables) {
        auto name = t.name;
        cat->m_tables.emplace(std::move(name), std::move(t));
    }
    cat->m_foreignKeys = std::move(keys);
    for (auto &f : functions) {
        auto name = f.name;
        cat->m_functions.emplace(std::move(name), std::move(f));
    }
    return cat;
}

const char *catalogueQuery()
{
    return R"SQL(
select json_build_object(
  'tables', coalesce((
    select json_agg(json_build_object(
      'name', c.relname,
      'columns', (select coalesce(json_agg(json_build_object('name', a.attname, 'type', format_type(a.atttypid, a.atttypmod)) order by a.attnum), '[]')
                  from pg_attribute a where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped),
      'keys', (select coalesce(json_agg(
                 (select json_agg(a.attname order by k.ord) from unnest(con.conkey) with ordinality k(num, ord)
                  join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.num)
               order by con.contype <> 'p', con.conname), '[]')
               from pg_constraint con where con.conrelid = c.oid and con.contype in ('p', 'u'))))
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
    where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')), '[]'),
  'foreignKeys', coalesce((
    select json_agg(json_build_object(
      'name', con.conname, 'table', c.relname, 'refTable', rc.relname,
      'columns', (select json_agg(a.attname order by k.ord) from unnest(con.conkey) with ordinality k(num, ord)
                  join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.num),
      'refColumns', (select json_agg(a.attname order by k.ord) from unnest(con.confkey) with ordinality k(num, ord)
                     join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.num)))
    from pg_constraint con
    join pg_class c on c.oid = con.conrelid join pg_namespace n on n.oid = c.relnamespace
    join pg_class rc on rc.oid = con.confrelid join pg_namespace rn on rn.oid = rc.relnamespace
    where con.contype = 'f' and n.nspname = 'public' and rn.nspname = 'public'), '[]'),
  'functions', coalesce((
    select json_agg(json_build_object(
      'name', p.proname,
      'args', coalesce((select json_agg(json_build_object(
                  'name', coalesce(p.proargnames[a.i], ''), 'type', format_type(a.t, null),
                  'mode', coalesce(p.proargmodes[a.i]::text, 'i')) order by a.i)
                from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality a(t, i)), '[]'),
      'defaults', p.pronargdefaults,
      'set', p.proretset,
      'volatile', p.provolatile = 'v',
      'kind', case when t.oid = 'void'::regtype then 'void'
                   when t.typtype = 'c' or t.oid = 'record'::regtype then 'composite'
                   else 'scalar' end))
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type t on t.oid = p.prorettype
    where n.nspname = 'public' and p.prokind = 'f'), '[]'))::text
)SQL";
}

std::shared_ptr<const Catalogue> Catalogue::fromJson(const std::string &text)
{
    namespace json = boost::json;
    auto root = json::parse(text).as_object();
    auto str = [](const json::value &v) { return std::string(v.as_string().c_str()); };
    std::vector<Table> tables;
    for (const auto &tv : root.at("tables").as_array()) {
        const auto &t = tv.as_object();
        Table table;
        table.name = str(t.at("name"));
        for (const auto &cv : t.at("columns").as_array())
            table.columns.push_back(Column{str(cv.at("name")), str(cv.at("type"))});
        for (const auto &kv : t.at("keys").as_array()) {
            std::vector<std::string> key;
            for (const auto &n : kv.as_array())
                key.push_back(str(n));
            table.uniqueKeys.push_back(std::move(key));
        }
        tables.push_back(std::move(table));
    }
    std::vector<ForeignKey> keys;
    for (const auto &fv : root.at("foreignKeys").as_array()) {
        const auto &f = fv.as_object();
        ForeignKey fk{str(f.at("name")), str(f.at("table")), {}, str(f.at("refTable")), {}};
        for (const auto &n : f.at("columns").as_array())
            fk.columns.push_back(str(n));
        for (const auto &n : f.at("refColumns").as_array())
            fk.refColumns.push_back(str(n));
        keys.push_back(std::move(fk));
    }
    std::vector<Function> functions;
    for (const auto &pv : root.at("functions").as_array()) {
        const auto &p = pv.as_object();
        Function fn;
        fn.name = str(p.at("name"));
        for (const auto &av : p.at("args").as_array()) {
            auto mode = str(av.at("mode"));
            if (mode == "i" || mode == "b" || mode == "v")
                fn.inArgs.push_back(FunctionArg{str(av.at("name")), str(av.at("type"))});
        }
        fn.defaults = static_cast<int>(p.at("defaults").to_number<int>());
        fn.returnsSet = p.at("set").as_bool();
        fn.isVolatile = p.at("volatile").as_bool();
        auto kind = str(p.at("kind"));
        fn.kind = kind == "void"        ? ReturnKind::Void
                  : kind == "composite" ? ReturnKind::Composite
                                        : ReturnKind::Scalar;
        functions.push_back(std::move(fn));
    }
    return make(std::move(tables), std::move(keys), std::move(functions));
}

std::shared_ptr<const Catalogue> CatalogueCache::current()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_catalogue)
            return m_catalogue;
    }
    return reload();
}

std::shared_ptr<const Catalogue> CatalogueCache::reload()
{
    // The read waits on the database, and other requests on this thread
    // may come here meanwhile: the lock is never held across it.
    auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_mutex);
        if (m_catalogue && now - m_loadedAt < std::chrono::milliseconds(250))
            return m_catalogue;
    }
    std::shared_ptr<const Catalogue> fresh;
    {
        auto lease = m_pool.acquire();
        if (!lease) {
            std::lock_guard lock(m_mutex);
            return m_catalogue;
        }
        Result result = (*lease)->exec(catalogueQuery());
        if (!succeeded(result.get()) || PQntuples(result.get()) != 1) {
            logLine("database: cannot read the catalogue: " + errorOf(result.get(), **lease).message);
        } else {
            try {
                fresh = Catalogue::fromJson(PQgetvalue(result.get(), 0, 0));
            } catch (const std::exception &e) {
                logLine(std::string("database: unreadable catalogue: ") + e.what());
            }
        }
    }
    std::lock_guard lock(m_mutex);
    if (fresh && now >= m_loadedAt) {
        m_catalogue = std::move(fresh);
        m_loadedAt = now;
    }
    return m_catalogue;
}

} // namespace gx::db
