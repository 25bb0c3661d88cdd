#include "export/company_export.h"

#include "common/clock.h"
#include "common/text.h"
#include "db/pool.h"
#include "db/transaction.h"
#include "export/csv_cells.h"
#include "export/zip_writer.h"
#include "http/api_error.h"
#include "storage/stored_files.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <boost/json.hpp>

namespace gx::exporting {
namespace {

namespace json = boost::json;

// Each export holds a database connection for as long as it runs.
constexpr int kMostAtOnce = 2;
std::atomic<int> g_running{0};

constexpr int kRowsPerFetch = 2000;
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr std::size_t kFileChunk = 256 * 1024;

struct Column
{
    std::string name;
    std::string type;
    bool numeric = false;
};

struct Part
{
    std::string file;
    std::string table;
    std::vector<Column> columns;
    std::string query;
    long long rows = 0;
    long long written = 0;
};

struct StoredFile
{
    std::string entry;
    long long bytes = -1; // -1: its row is there, its bytes are not
};

std::string isoNow()
{
    std::time_t now = static_cast<std::time_t>(clock::unixNow());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

std::string str(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

long long number(const json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (v && v->is_int64())
        return v->as_int64();
    return 0;
}

// A path inside the archive that no unpacking program takes out of its
// folder: no empty, "." or ".." segments, no backslashes or colons.
std::string safeEntryPath(std::string_view path)
{
    std::string out;
    std::string segment;
    auto flush = [&] {
        if (segment.empty() || segment == "." || segment == "..") {
            segment.clear();
            return;
        }
        if (!out.empty())
            out.push_back('/');
        out += segment;
        segment.clear();
    };
    for (char c : path) {
        if (c == '/')
            flush();
        else if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            segment.push_back('-');
        else
            segment.push_back(c);
    }
    flush();
    return out.empty() ? "unnamed" : out;
}

// A document number as a file name: letters, digits, "-" and "_" only.
std::string safeFileStem(std::string_view text)
{
    std::string out;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_';
        out.push_back(plain ? c : '-');
    }
    return out.empty() ? "document" : out;
}

class CompanyExport final : public http::BodyStream
{
public:
    CompanyExport(const Config &config, db::Lease lease, json::object plan, std::string tenantId)
        : m_config(config), m_lease(std::move(lease)), m_tenant(std::move(tenantId)),
          m_zip(ZipWriter::dosTimeOf(clock::unixNow()).first, ZipWriter::dosTimeOf(clock::unixNow()).second)
    {
        ++g_running;
        m_company = str(plan, "company");
        if (const auto *parts = plan.if_contains("parts"); parts && parts->is_array())
            for (const auto &value : parts->as_array()) {
                if (!value.is_object())
                    continue;
                const auto &o = value.as_object();
                Part part{
                    safeEntryPath(str(o, "file")), str(o, "table"), {}, str(o, "query"), number(o, "rows")};
                if (const auto *columns = o.if_contains("columns"); columns && columns->is_array())
                    for (const auto &c : columns->as_array())
                        if (c.is_object()) {
                            const auto *numeric = c.as_object().if_contains("numeric");
                            part.columns.push_back({str(c.as_object(), "name"), str(c.as_object(), "type"),
                                                    numeric && numeric->is_bool() && numeric->as_bool()});
                        }
                m_total += part.rows;
                m_parts.push_back(std::move(part));
            }
        if (const auto *files = plan.if_contains("files"); files && files->is_object()) {
            m_filesQuery = str(files->as_object(), "query");
            m_total += number(files->as_object(), "count");
        }
        if (const auto *documents = plan.if_contains("documents"); documents && documents->is_object()) {
            m_documentsQuery = str(documents->as_object(), "query");
            m_total += number(documents->as_object(), "count");
        }
    }
    ~CompanyExport() override { --g_running; }

    std::string next() override
    {
        std::string out;
        while (out.size() < kPieceBytes && m_stage != Stage::Over) {
            if (auto failure = step()) {
                m_zip.take();
                out += frame('E', json::serialize(json::object{{"error", *failure}}));
                m_stage = Stage::Over;
                break;
            }
            if (m_zip.pending() > 0)
                out += frame('D', m_zip.take());
            if (m_done != m_reported &&
                (m_done - m_reported >= m_total / 100 + 1 || m_stage == Stage::Ended)) {
                m_reported = m_done;
                out += frame('P', json::serialize(json::object{{"done", m_done}, {"total", m_total}}));
            }
            if (m_stage == Stage::Ended) {
                out += frame('F', json::serialize(json::object{{"bytes", m_zip.written()}}));
                m_stage = Stage::Over;
            }
        }
        return out;
    }

private:
    enum class Stage
    {
        Tables,
        Files,
        Documents,
        Readme,
        Ended,
        Over,
    };

    db::Connection &conn() { return *m_lease; }

    // Runs a statement of the export's transaction; the error's sentence.
    std::optional<std::string> run(const std::string &sql, const db::Params &params, db::Result &result)
    {
        result = conn().exec(sql, params);
        if (db::succeeded(result.get()))
            return std::nullopt;
        auto error = db::errorOf(result.get(), conn());
        return "The export stopped: the database answered " + error.sqlstate + " (" + error.message + ").";
    }

    std::optional<std::string> openCursor(const std::string &query)
    {
        db::Result result;
        m_cursorOpen = true;
        return run("declare gx_export no scroll cursor for " + query, {m_tenant}, result);
    }

    std::optional<std::string> closeCursor()
    {
        db::Result result;
        m_cursorOpen = false;
        return run("close gx_export", {}, result);
    }

    std::optional<std::string> fetch(db::Result &rows)
    {
        return run("fetch forward " + std::to_string(kRowsPerFetch) + " from gx_export", {}, rows);
    }

    std::optional<std::string> step()
    {
        switch (m_stage) {
        case Stage::Tables:
            return tablesStep();
        case Stage::Files:
            return filesStep();
        case Stage::Documents:
            return documentsStep();
        case Stage::Readme:
            return readme();
        case Stage::Ended:
        case Stage::Over:
            return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::string> tablesStep()
    {
        if (m_part >= m_parts.size()) {
            m_stage = Stage::Files;
            return std::nullopt;
        }
        Part &part = m_parts[m_part];
        if (!m_cursorOpen) {
            m_zip.begin(part.file, true);
            std::string header(kByteOrderMark);
            for (std::size_t i = 0; i < part.columns.size(); ++i) {
                if (i > 0)
                    header.push_back(',');
                appendCell(header, part.columns[i].name, false, false);
            }
            header += "\r\n";
            m_zip.write(header);
            if (auto failure = openCursor(part.query))
                return failure;
        }
        db::Result rows;
        if (auto failure = fetch(rows))
            return failure;
        int count = PQntuples(rows.get());
        int fields = std::min<int>(PQnfields(rows.get()), static_cast<int>(part.columns.size()));
        std::string lines;
        for (int r = 0; r < count; ++r) {
            for (int f = 0; f < fields; ++f) {
                if (f > 0)
                    lines.push_back(',');
                appendCell(
                    lines,
                    {PQgetvalue(rows.get(), r, f), static_cast<std::size_t>(PQgetlength(rows.get(), r, f))},
                    PQgetisnull(rows.get(), r, f) != 0, part.columns[f].numeric);
            }
            lines += "\r\n";
        }
        m_zip.write(lines);
        part.written += count;
        m_done += count;
        if (count < kRowsPerFetch) {
            if (auto failure = closeCursor())
                return failure;
            if (auto failure = m_zip.end())
                return failure;
            ++m_part;
        }
        return std::nullopt;
    }

    std::optional<std::string> filesStep()
    {
        // A stored file being copied goes on where the last piece stopped.
        if (m_file.is_open()) {
            std::string chunk(kFileChunk, '\0');
            m_file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.resize(static_cast<std::size_t>(m_file.gcount()));
            m_zip.write(chunk);
            if (m_file.bad())
                return "The export stopped: a stored file could not be read (" + m_files.back().entry + ").";
            if (m_file.eof()) {
                m_file.close();
                ++m_done;
                return m_zip.end();
            }
            return std::nullopt;
        }
        if (m_filesQuery.empty()) {
            m_stage = Stage::Documents;
            return std::nullopt;
        }
        if (!m_cursorOpen) {
            if (auto failure = openCursor(m_filesQuery))
                return failure;
        }
        if (m_rowAt >= (m_batch ? PQntuples(m_batch.get()) : 0)) {
            if (m_batch && PQntuples(m_batch.get()) < kRowsPerFetch) {
                m_batch.reset();
                m_rowAt = 0;
                m_stage = Stage::Documents;
                return closeCursor();
            }
            if (auto failure = fetch(m_batch))
                return failure;
            m_rowAt = 0;
            return std::nullopt;
        }
        std::string bucket = PQgetvalue(m_batch.get(), m_rowAt, 0);
        std::string name = PQgetvalue(m_batch.get(), m_rowAt, 1);
        std::string id = PQgetvalue(m_batch.get(), m_rowAt, 2);
        ++m_rowAt;
        m_files.push_back({safeEntryPath("files/" + bucket + "/" + name), -1});
        std::error_code ec;
        auto path = storage::fileOf(m_config, bucket, id);
        if (!text::looksLikeUuid(id) || !std::filesystem::is_regular_file(path, ec)) {
            // The first uploads were kept under their names; only a name
            // that stays inside its bucket's folder is looked for there.
            auto named = storage::namedFileOf(m_config, bucket, name);
            bool inside = name.find("..") == std::string::npos && !name.empty() && name.front() != '/';
            if (!inside || !std::filesystem::is_regular_file(named, ec)) {
                ++m_done;
                return std::nullopt;
            }
            path = named;
        }
        m_files.back().bytes = static_cast<long long>(std::filesystem::file_size(path, ec));
        m_file.open(path, std::ios::binary);
        if (!m_file)
            return "The export stopped: a stored file could not be opened (" + m_files.back().entry + ").";
        m_zip.begin(m_files.back().entry, false);
        return std::nullopt;
    }

    std::optional<std::string> documentsStep()
    {
        if (m_documentsQuery.empty()) {
            m_stage = Stage::Readme;
            return std::nullopt;
        }
        if (!m_cursorOpen)
            if (auto failure = openCursor(m_documentsQuery))
                return failure;
        db::Result rows;
        if (auto failure = fetch(rows))
            return failure;
        int count = PQntuples(rows.get());
        for (int r = 0; r < count; ++r) {
            std::string kind = PQgetvalue(rows.get(), r, 0);
            std::string number = PQgetvalue(rows.get(), r, 1);
            std::string revision = PQgetvalue(rows.get(), r, 2);
            std::string name = "documents/" + safeFileStem(kind) + "s/" + safeFileStem(number) +
                               "-revision-" + safeFileStem(revision) + ".json";
            m_zip.begin(name, true);
            m_zip.write(
                {PQgetvalue(rows.get(), r, 3), static_cast<std::size_t>(PQgetlength(rows.get(), r, 3))});
            if (auto failure = m_zip.end())
                return failure;
            ++m_documents;
            ++m_done;
        }
        if (count < kRowsPerFetch) {
            m_stage = Stage::Readme;
            return closeCursor();
        }
        return std::nullopt;
    }

    std::optional<std::string> readme()
    {
        std::string t;
        t += "All the data of " + m_company + ", exported from Gantrex on " + isoNow() + ".\r\n\r\n";
        t +=
            "Every file below is part of this export. The CSV files are UTF-8 with a byte-order mark,\r\n"
            "comma-separated, one row a line, lines ended by CRLF, and open in a spreadsheet as they are.\r\n"
            "An empty cell has no value. Times are ISO 8601 in UTC, yes/no values are true and false,\r\n"
            "money is in cents (columns ending _cents) and rates in basis points (columns ending _bp,\r\n"
            "10000 = 100 %). Text that starts like a formula (=, +, -, @, tab) has a ' in front, so a\r\n"
            "spreadsheet shows it instead of running it. Ids are the same in every file, so rows can be\r\n"
            "joined on them.\r\n\r\n"
            "Left out: columns that hold secrets (such as the keys of site tags), and what every\r\n"
            "company on the service shares: the city permit feeds, the builders and the standard\r\n"
            "lead presets.\r\n\r\n";
        t += "TABLES\r\n\r\n";
        for (const auto &part : m_parts) {
            t += part.file + " (" + std::to_string(part.written) + (part.written == 1 ? " row" : " rows") +
                 ")\r\n";
            t += part.table.empty() ? "  The sign-in accounts of the company's people.\r\n"
                                    : "  The rows of the company's table " + part.table + ".\r\n";
            t += "  Columns:";
            for (const auto &column : part.columns)
                t += "\r\n    " + column.name + " (" + column.type + ")";
            t += "\r\n\r\n";
        }
        t += "STORED FILES\r\n\r\n";
        if (m_files.empty())
            t += "None.\r\n";
        else
            t += "The receipts of expenses and the photos of safety forms, under their stored paths\r\n"
                 "(each begins with the company's id); the tables name them by these paths.\r\n\r\n";
        for (const auto &file : m_files)
            t += file.entry +
                 (file.bytes < 0 ? "  (not included: the file was never received)"
                                 : "  " + std::to_string(file.bytes) + " bytes") +
                 "\r\n";
        t += "\r\nSENT DOCUMENTS\r\n\r\n";
        t += std::to_string(m_documents) +
             " files under documents/: each estimate, change order and invoice exactly as it was sent,\r\n"
             "one JSON file per sending (documents/{kind}s/{number}-revision-{n}.json).\r\n\r\n";
        t += "README.txt\r\n  This list.\r\n";
        m_zip.begin("README.txt", true);
        m_zip.write(t);
        if (auto failure = m_zip.end())
            return failure;
        m_zip.finish();
        db::Result result;
        if (auto failure = run("commit", {}, result))
            return failure;
        m_stage = Stage::Ended;
        return std::nullopt;
    }

    const Config &m_config;
    db::Lease m_lease;
    std::string m_tenant;
    std::string m_company;
    ZipWriter m_zip;
    std::vector<Part> m_parts;
    std::string m_filesQuery;
    std::string m_documentsQuery;
    Stage m_stage = Stage::Tables;
    std::size_t m_part = 0;
    bool m_cursorOpen = false;
    db::Result m_batch;
    int m_rowAt = 0;
    std::ifstream m_file;
    std::vector<StoredFile> m_files;
    long long m_documents = 0;
    long long m_total = 0;
    long long m_done = 0;
    long long m_reported = -1;
};

} // namespace

std::string frame(char type, std::string_view payload)
{
    std::string out;
    out.reserve(payload.size() + 5);
    out.push_back(type);
    auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((size >> shift) & 0xff));
    out.append(payload);
    return out;
}

void exportCompany(Services &services, const Identity &who, const http::Request &request,
                   http::Response &response)
{
    auto fail = [&](const http::ApiError &error) {
        http::writeError(response, http::Service::Function, error, request);
    };
    if (request.method != "POST")
        return fail(http::ApiError(405, "405", "Ask for the export with POST."));
    if (who.anonymous || who.claims.sub.empty())
        return fail(http::ApiError(401, "42501", "Sign in first, then export again."));
    boost::system::error_code ec;
    auto body = json::parse(request.body, ec);
    std::string tenant;
    if (!ec && body.is_object())
        tenant = text::lowerAscii(str(body.as_object(), "tenant_id"));
    if (!text::looksLikeUuid(tenant))
        return fail(http::ApiError(400, "22023", "Send a JSON object with the company's tenant_id."));
    if (g_running.load() >= kMostAtOnce) {
        http::ApiError busy(503, "busy", "Another export is being made. Try again when it is done.");
        busy.refusal = "503";
        busy.retryAfterSeconds = 30;
        return fail(busy);
    }

    auto lease = services.pool.acquire();
    if (!lease)
        return fail(http::noConnection(http::Service::Function, services.pool));
    db::Connection &conn = **lease;
    // One snapshot for every part, so the files agree with each other; as
    // the backend's own role, which reads what no page role may, while the
    // caller's session lives.
    db::Settings settings;
    settings.access = db::Access::ReadOnly;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = request.method;
    settings.path = request.path;
    if (!who.claims.sessionId.empty())
        settings.sessionId = who.claims.sessionId;
    auto begun = conn.exec("begin isolation level repeatable read read only");
    auto set = db::succeeded(begun.get())
                   ? conn.exec(db::TransactionSql::settings, db::settingsParams(settings))
                   : db::Result{};
    if (!db::succeeded(begun.get()) || !db::succeeded(set.get())) {
        auto error = db::errorOf(db::succeeded(begun.get()) ? set.get() : begun.get(), conn);
        conn.exec("rollback");
        return fail(http::databaseError(http::Service::Function, error));
    }
    auto planned = conn.exec("select app.export_plan($1::uuid, $2::uuid)::text", {who.claims.sub, tenant});
    if (!db::succeeded(planned.get())) {
        auto error = db::errorOf(planned.get(), conn);
        conn.exec("rollback");
        return fail(http::databaseError(http::Service::Function, error));
    }
    json::value plan;
    if (PQntuples(planned.get()) == 1 && !PQgetisnull(planned.get(), 0, 0))
        plan = json::parse(PQgetvalue(planned.get(), 0, 0), ec);
    if (ec || !plan.is_object()) {
        conn.exec("rollback");
        return fail(http::serverFault(http::Service::Function, "the export plan was not a JSON object"));
    }
    response.status = 200;
    response.set("Content-Type", "application/vnd.gantrex.export");
    response.set("Cache-Control", "no-store");
    response.stream = std::make_shared<CompanyExport>(services.config, std::move(*lease),
                                                      std::move(plan.as_object()), tenant);
}

} // namespace gx::exporting
