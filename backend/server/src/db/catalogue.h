#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gx::db {

class Pool;

struct Column
{
    std::string name;
    std::string type; // as format_type writes it
};

struct Table
{
    std::string name;
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> uniqueKeys; // primary key first when there is one

    const Column *column(const std::string &name) const;
};

// child.columns reference parent.refColumns.
struct ForeignKey
{
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    std::string refTable;
    std::vector<std::string> refColumns;
};

struct FunctionArg
{
    std::string name;
    std::string type;
};

enum class ReturnKind
{
    Scalar,
    Composite,
    Void,
};

struct Function
{
    std::string name;
    std::vector<FunctionArg> inArgs;
    int defaults = 0; // the last `defaults` input arguments may be left out
    bool returnsSet = false;
    bool isVolatile = true;
    ReturnKind kind = ReturnKind::Scalar;
};

// What the public schema holds: the only names a request may use.
class Catalogue
{
public:
    const Table *table(const std::string &name) const;
    std::vector<const Function *> functions(const std::string &name) const;
    const std::vector<ForeignKey> &foreignKeys() const { return m_foreignKeys; }

    // Reads the catalogue from its JSON form (see catalogueQuery()).
    static std::shared_ptr<const Catalogue> fromJson(const std::string &json);
    // Builds one from plain parts, for tests.
    static std::shared_ptr<const Catalogue> make(std::vector<Table> tables, std::vector<ForeignKey> keys,
                                                 std::vector<Function> functions);

private:
    std::map<std::string, Table> m_tables;
    std::multimap<std::string, Function> m_functions;
    std::vector<ForeignKey> m_foreignKeys;
};

const char *catalogueQuery();

// The current catalogue, read again when a request names something it lacks
// (a table made after start), at most a few times a second.
class CatalogueCache
{
public:
    explicit CatalogueCache(Pool &pool) : m_pool(pool) {}
    std::shared_ptr<const Catalogue> current();
    // Reads it again unless that happened very recently; answers the newest.
    std::shared_ptr<const Catalogue> reload();

private:
    Pool &m_pool;
    std::mutex m_mutex;
    std::shared_ptr<const Catalogue> m_catalogue;
    std::chrono::steady_clock::time_point m_loadedAt{};
};

} // namespace gx::db
