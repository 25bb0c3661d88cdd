#include "storage/field_photo_check.h"

#include "common/log.h"
#include "common/text.h"
#include "storage/stored_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace gx::storage {
namespace {

// The photos asked for at a time, and the most asked for in one round.
constexpr int kBatch = 50;
constexpr int kMaxBatches = 20;

struct DigestFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

struct ReadFile
{
    bool missing = false;
    std::string problem; // the file is there but could not be read
    long long size = 0;
    std::string sha256;
};

// Size and SHA-256 of a file, read a piece at a time.
ReadFile measure(const std::filesystem::path &path)
{
    ReadFile out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.missing = errno == ENOENT || errno == ENOTDIR;
        if (!out.missing)
            out.problem = "cannot open a stored file";
        return out;
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        auto n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = ok && n == 0;
            break;
        }
        out.size += n;
        ok = ok && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx.get(), digest, &length) == 1;
    if (!ok) {
        out.problem = "cannot read a stored file";
        return out;
    }
    static const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        out.sha256.push_back(hex[digest[i] >> 4]);
        out.sha256.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::optional<std::string> cell(const PGresult *result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return std::nullopt;
    return std::string(PQgetvalue(result, row, column));
}

db::Settings backendSettings()
{
    db::Settings settings;
    settings.access = db::Access::ReadWrite;
    settings.role = "service_role";
    settings.claims = R"({"role":"service_role"})";
    settings.method = "JOB";
    settings.path = "field photo check";
    return settings;
}

} // namespace

std::optional<std::string> photoMismatch(const DeclaredPhoto &declared, const StoredPhoto &stored)
{
    std::vector<std::string> parts;
    if (!declared.sizeBytes)
        parts.push_back("no size was declared");
    else if (*declared.sizeBytes != stored.sizeBytes)
        parts.push_back("it is " + std::to_string(stored.sizeBytes) + " bytes, not the " +
                        std::to_string(*declared.sizeBytes) + " declared");
    if (!declared.mime || text::bareMediaType(*declared.mime).empty())
        parts.push_back("no type was declared");
    else if (text::bareMediaType(*declared.mime) != text::bareMediaType(stored.contentType))
        parts.push_back("its type is " + text::bareMediaType(stored.contentType) + ", not the " +
                        text::bareMediaType(*declared.mime) + " declared");
    if (!declared.sha256 || declared.sha256->empty())
        parts.push_back("no SHA-256 fingerprint was declared");
    else if (text::lowerAscii(text::trimmed(*declared.sha256)) != stored.sha256)
        parts.push_back("its SHA-256 fingerprint is not the one declared");
    if (parts.empty())
        return std::nullopt;
    std::string sentence = "The stored photo does not match its form: ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        sentence += (i == 0 ? "" : "; ") + parts[i];
    return sentence + ".";
}

FieldPhotoCheck::FieldPhotoCheck(const Config &config, db::Pool &pool, jobs::Clock &clock)
    : m_round(config), m_runner(m_round, pool, clock)
{
}

FieldPhotoCheck::~FieldPhotoCheck()
{
    stop();
}

void FieldPhotoCheck::start()
{
    m_runner.start();
}

void FieldPhotoCheck::stop()
{
    m_round.stopping = true;
    m_runner.stop();
}

void FieldPhotoCheck::wake()
{
    m_runner.wake();
}

std::chrono::seconds FieldPhotoCheck::Round::pause() const
{
    return std::chrono::seconds(m_config.fieldCheckSeconds);
}

std::optional<std::string> FieldPhotoCheck::Round::round(db::Connection &conn, jobs::Clock::TimePoint)
{
    const auto settings = backendSettings();
    std::set<std::string> seen;
    for (int batch = 0; batch < kMaxBatches; ++batch) {
        db::Transaction due(conn);
        auto listed =
            due.run(settings,
                    "select d.id::text, d.storage_path, d.mime, d.size_bytes::text, d.sha256, o.id::text, "
                    "o.content_type from app.field_photos_due($1::integer) d "
                    "left join storage.objects o on o.bucket_id = 'field' and o.name = d.storage_path",
                    {std::to_string(kBatch)}, true);
        if (auto *err = std::get_if<db::DbError>(&listed))
            return "field_photos_due: " + err->sqlstate + " " + err->message;
        const PGresult *rows = std::get<db::Result>(listed).get();
        int count = PQntuples(rows);
        bool fresh = false;
        for (int row = 0; row < count && !stopping; ++row) {
            std::string id = PQgetvalue(rows, row, 0);
            if (!seen.insert(id).second)
                continue;
            fresh = true;
            std::string path = PQgetvalue(rows, row, 1);
            DeclaredPhoto declared{cell(rows, row, 2), std::nullopt, cell(rows, row, 4)};
            if (auto size = cell(rows, row, 3))
                declared.sizeBytes = std::atoll(size->c_str());
            auto objectId = cell(rows, row, 5);
            std::optional<std::string> verdict;
            if (!objectId) {
                verdict = "The photo file was not found in storage.";
            } else {
                auto file = measure(fileOf(m_config, "field", *objectId));
                if (file.missing)
                    file = measure(namedFileOf(m_config, "field", path));
                if (!file.problem.empty())
                    return file.problem + " (" + id + ")";
                if (file.missing)
                    verdict = "The photo file is missing from storage.";
                else
                    verdict =
                        photoMismatch(declared, {cell(rows, row, 6).value_or(""), file.size, file.sha256});
            }
            db::Transaction finish(conn);
            auto done =
                finish.run(settings, "select app.field_photo_finish($1::uuid, $2)", {id, verdict}, true);
            if (auto *err = std::get_if<db::DbError>(&done))
                return "field_photo_finish: " + err->sqlstate + " " + err->message;
        }
        if (count < kBatch || !fresh)
            break;
    }
    return std::nullopt;
}

} // namespace gx::storage
