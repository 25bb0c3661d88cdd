#include "storage/storage_handler.h"

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "common/clock.h"
#include "common/json_util.h"
#include "common/text.h"
#include "db/pool.h"
#include "http/api_error.h"
#include "http/path.h"
#include "rest/query_parser.h"
#include "storage/field_photo_check.h"
#include "storage/stored_files.h"

#include <charconv>
#include <chrono>
#include <filesystem>

#include <boost/json.hpp>

namespace gx::storage {

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using clock::unixNow;

// Storage answers most failures as HTTP 400, with their meaning in "statusCode".
void fail(const http::Request &request, http::Response &response, const http::ApiError &error)
{
    http::writeError(response, http::Service::Storage, error, request);
}

// Signed links use their own key, derived from the token secret, so a link
// token is never an access token and the other way round.
std::string linkKey(const Config &config)
{
    return auth::hmacSha256(config.jwtSecret, "gx-storage-signed-links");
}

// Why an object name is refused, or empty when it is fine. Names never
// become paths on disk (files are kept by object id), but they follow the
// same rules as a path would, so they mean the same in every storage.
std::string keyProblem(const std::string &name)
{
    if (name.empty())
        return "The object name is empty";
    if (name.size() > 1024)
        return "The object name is longer than 1024 characters";
    static const std::string allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_/!.*'() &$=@;:+,?-";
    if (name.find_first_not_of(allowed) != std::string::npos)
        return "The object name has a character that is not allowed";
    std::size_t start = 0;
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        auto part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return "A part of the object name between slashes is empty, \".\" or \"..\"";
        if (part.size() > 255)
            return "A part of the object name between slashes is longer than 255 characters";
        start = slash + 1;
    }
    return {};
}

bool validKey(const std::string &name)
{
    return keyProblem(name).empty();
}

void answerBadKey(const http::Request &request, http::Response &response, const std::string &name)
{
    fail(request, response,
         http::ApiError(400, "InvalidKey", "Invalid key: " + name + ": " + keyProblem(name)));
}

bool validBucket(const std::string &bucket)
{
    if (bucket.empty() || bucket.size() > 63)
        return false;
    return bucket.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
}

struct ObjectPath
{
    std::string bucket;
    std::string name;
};

// "{bucket}/{name}" from the percent-encoded path rest.
std::optional<ObjectPath> objectPath(const std::string &encoded)
{
    auto decoded = http::decodePathSegment(encoded);
    if (!decoded)
        return std::nullopt;
    auto slash = decoded->find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    ObjectPath p{decoded->substr(0, slash), decoded->substr(slash + 1)};
    if (!validBucket(p.bucket))
        return std::nullopt;
    return p;
}

void notStored(const http::Request &request, http::Response &response, std::string why)
{
    auto fault = http::serverFault(http::Service::Storage, std::move(why));
    fault.message = "The file could not be stored";
    fail(request, response, fault);
}

// An upload's name and type as the request header gives them, or why they
// are refused.
std::optional<http::ApiError> headerProblem(const ObjectPath &path, const std::string &contentType)
{
    if (!validKey(path.name))
        return http::ApiError(400, "InvalidKey", "Invalid key: " + path.name + ": " + keyProblem(path.name));
    if (contentType.rfind("multipart/", 0) == 0)
        return http::ApiError(415, "InvalidMimeType",
                              "multipart uploads are not supported; send the file's bytes")
            .named("invalid_mime_type");
    if (contentType.size() > 200)
        return http::ApiError(415, "InvalidMimeType", "mime type is too long").named("invalid_mime_type");
    return std::nullopt;
}

std::string contentTypeOf(const http::Request &request)
{
    std::string contentType(request.header("content-type"));
    return contentType.empty() ? "application/octet-stream" : contentType;
}

// Adds the object's row in `tx`, as the hosted service checks an upload:
// the right to add it (and a name not taken: uploads never replace) first,
// then the bucket's types, then its size limit. Answers the new object's id.
std::variant<std::string, http::ApiError> addObjectRow(db::Connection &conn, const ObjectPath &path,
                                                       const std::string &contentType, std::uint64_t size)
{
    // "image/*" in a bucket's list takes every image type.
    db::Result bucket = conn.exec("select file_size_limit, b.allowed_mime_types is null or exists (select 1 "
                                  "from unnest(b.allowed_mime_types) a (t) where lower(a.t) = $2 "
                                  "or (a.t like '%/*' and starts_with($2, lower(left(a.t, -1))))) "
                                  "from storage.buckets b where b.id = $1",
                                  {path.bucket, text::bareMediaType(contentType)});
    if (!db::succeeded(bucket.get()))
        return http::databaseError(http::Service::Storage, db::errorOf(bucket.get(), conn));
    if (PQntuples(bucket.get()) == 0)
        return http::ApiError(404, "NoSuchBucket", "Bucket not found").named("Bucket not found");
    db::Result row = conn.exec("insert into storage.objects (bucket_id, name, content_type, size) "
                               "values ($1, $2, $3, $4) returning id",
                               {path.bucket, path.name, contentType, std::to_string(size)});
    if (!db::succeeded(row.get()))
        return http::databaseError(http::Service::Storage, db::errorOf(row.get(), conn));
    if (std::string_view(PQgetvalue(bucket.get(), 0, 1)) != "t")
        return http::ApiError(415, "InvalidMimeType",
                              "mime type " + text::validUtf8(contentType) + " is not supported")
            .named("invalid_mime_type");
    if (!PQgetisnull(bucket.get(), 0, 0) &&
        size > static_cast<std::uint64_t>(std::max(0LL, std::atoll(PQgetvalue(bucket.get(), 0, 0)))))
        return http::ApiError(413, "EntityTooLarge", "The object exceeded the maximum allowed size")
            .named("Payload too large");
    std::string id = PQntuples(row.get()) == 1 ? PQgetvalue(row.get(), 0, 0) : "";
    if (!text::looksLikeUuid(id)) {
        auto fault = http::serverFault(http::Service::Storage,
                                       "the database answered an object id that is not a uuid");
        fault.message = "The file could not be stored";
        return fault;
    }
    return id;
}

std::uint64_t declaredLength(const http::Request &request)
{
    std::uint64_t length = 0;
    auto text = request.header("content-length");
    std::from_chars(text.data(), text.data() + text.size(), length);
    return length;
}

void upload(Services &services, const Identity &who, const http::Request &request, http::Response &response,
            const ObjectPath &path)
{
    std::string contentType = contentTypeOf(request);
    if (auto problem = headerProblem(path, contentType))
        return fail(request, response, *problem);
    std::error_code ec;
    std::uint64_t size = request.bodyFile.empty() ? 0 : fs::file_size(request.bodyFile, ec);
    if (ec || size == 0)
        return fail(request, response, http::ApiError(400, "InvalidRequest", "No content provided"));

    auto lease = services.pool.acquire();
    if (!lease)
        return fail(request, response, http::noConnection(http::Service::Storage, services.pool));
    db::Transaction tx(**lease);
    if (auto err = tx.begin(settingsOf(who, request, db::Access::ReadWrite)))
        return fail(request, response, http::databaseError(http::Service::Storage, *err));
    auto added = addObjectRow(**lease, path, contentType, size);
    if (auto *refused = std::get_if<http::ApiError>(&added))
        return fail(request, response, *refused);
    const std::string &id = std::get<std::string>(added);
    // The body is already on disk beside its final place: a reader never
    // sees half a file.
    fs::path file = fileOf(services.config, path.bucket, id);
    fs::create_directories(file.parent_path(), ec);
    if (!ec)
        fs::rename(request.bodyFile, file, ec);
    if (ec)
        return notStored(request, response, "could not keep an uploaded file in bucket " + path.bucket);
    if (auto err = tx.commit()) {
        fs::remove(file, ec);
        return fail(request, response, http::databaseError(http::Service::Storage, *err));
    }
    if (path.bucket == "field" && services.fieldPhotoCheck)
        services.fieldPhotoCheck->wake();
    response.json(200, "{\"Id\":" + jsonString(id) + ",\"Key\":" + jsonString(path.bucket + "/" + path.name) +
                           "}");
}

void sign(Services &services, const Identity &who, const http::Request &request, http::Response &response,
          const ObjectPath &path)
{
    boost::system::error_code ec;
    auto body = json::parse(request.body, ec);
    const json::value *expires =
        !ec && body.is_object() ? body.as_object().if_contains("expiresIn") : nullptr;
    std::int64_t seconds = 0;
    if (expires && expires->is_int64())
        seconds = expires->as_int64();
    else if (expires && expires->is_uint64())
        seconds = static_cast<std::int64_t>(std::min<std::uint64_t>(expires->as_uint64(), INT64_MAX));
    if (seconds < 1 || seconds > 7 * 24 * 3600)
        return fail(request, response,
                    http::ApiError(400, "InvalidRequest",
                                   "body/expiresIn must be a whole number of seconds from 1 to 604800"));
    if (!validKey(path.name))
        return answerBadKey(request, response, path.name);

    // Looked up under row security, in a read of its own: an object the
    // caller may not read is answered exactly like one that does not exist.
    static const std::string lookup = "select 1 from storage.objects where bucket_id = $1 and name = $2";
    auto found =
        services.pool.read(settingsOf(who, request, db::Access::ReadOnly), lookup, {path.bucket, path.name});
    if (std::holds_alternative<db::NoConnection>(found))
        return fail(request, response, http::noConnection(http::Service::Storage, services.pool));
    if (auto *err = std::get_if<db::DbError>(&found))
        return fail(request, response, http::databaseError(http::Service::Storage, *err));
    if (PQntuples(std::get<db::Result>(found).get()) == 0)
        return fail(request, response,
                    http::ApiError(404, "NoSuchKey", "Object not found").named("not_found"));
    auto now = unixNow();
    json::object claims{
        {"url", path.bucket + "/" + path.name}, {"scope", "download"}, {"iat", now}, {"exp", now + seconds}};
    std::string token = auth::signJwt(json::serialize(claims), linkKey(services.config));
    response.json(200, "{\"signedURL\":" +
                           jsonString("/object/sign/" + path.bucket + "/" + path.name + "?token=" + token) +
                           "}");
}

void readSigned(Services &services, const http::Request &request, http::Response &response,
                const ObjectPath &path)
{
    std::string token = rest::queryParameter(request.query, "token");
    if (token.empty())
        return fail(request, response, http::ApiError(400, "InvalidJWT", "Invalid Compact JWS"));
    // Link tokens carry no clock skew allowance beyond the verifier's own.
    auto verified = auth::verifyJwt(token, linkKey(services.config), unixNow());
    if (auto *err = std::get_if<auth::JwtError>(&verified)) {
        std::string message =
            err->message == "JWT expired" ? "\"exp\" claim timestamp check failed" : err->message;
        return fail(request, response, http::ApiError(400, "InvalidJWT", message));
    }
    boost::system::error_code ec;
    auto parsed = json::parse(std::get<auth::Claims>(verified).json, ec);
    const json::object *payload = ec ? nullptr : parsed.if_object();
    const auto *url = payload ? payload->if_contains("url") : nullptr;
    const auto *scope = payload ? payload->if_contains("scope") : nullptr;
    if (!url || !url->is_string() || url->as_string() != path.bucket + "/" + path.name ||
        (scope && (!scope->is_string() || scope->as_string() != "download")))
        return fail(request, response, http::ApiError(400, "InvalidSignature", "Invalid signature"));
    auto exp = std::get<auth::Claims>(verified).exp;
    if (unixNow() > exp)
        return fail(request, response,
                    http::ApiError(400, "InvalidJWT", "\"exp\" claim timestamp check failed"));
    if (!validKey(path.name))
        return answerBadKey(request, response, path.name);

    auto lease = services.pool.acquire();
    if (!lease)
        return fail(request, response, http::noConnection(http::Service::Storage, services.pool));
    db::Result meta = (*lease)->exec("select id, content_type from storage.gx_signed_object_file($1, $2)",
                                     {path.bucket, path.name});
    if (!db::succeeded(meta.get()))
        return fail(request, response,
                    http::databaseError(http::Service::Storage, db::errorOf(meta.get(), **lease)));
    if (PQntuples(meta.get()) == 0)
        return fail(request, response,
                    http::ApiError(404, "NoSuchKey", "Object not found").named("not_found"));
    std::string id = PQgetvalue(meta.get(), 0, 0);
    std::string contentType = PQgetvalue(meta.get(), 0, 1);
    // Sent from disk as it is read, never held whole in memory.
    std::error_code missing;
    fs::path file;
    if (text::looksLikeUuid(id) && fs::is_regular_file(fileOf(services.config, path.bucket, id), missing))
        file = fileOf(services.config, path.bucket, id);
    else if (fs::is_regular_file(namedFileOf(services.config, path.bucket, path.name), missing))
        file = namedFileOf(services.config, path.bucket, path.name);
    if (file.empty()) {
        fail(request, response,
             http::ApiError(404, "NoSuchKey", "The resource was not found").named("Not found"));
        response.set("Cache-Control", "no-store");
        return;
    }
    response.status = 200;
    response.bodyFile = file.string();
    response.set("Content-Type", contentType);
    response.set("Cache-Control", "private, max-age=300");
    response.set("X-Robots-Tag", "none");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Expires", clock::httpDate(exp));
    if (request.query.find("download") != std::string::npos)
        response.set("Content-Disposition", "attachment");
}

} // namespace

std::string incomingFolder(const Config &config)
{
    return (fs::path(config.storageDir) / ".incoming").string();
}

std::optional<http::Response> admitUpload(Services &services, const Identity &who,
                                          const http::Request &request, const std::string &rest)
{
    http::Response refusal;
    auto path = objectPath(rest.substr(std::string_view("object/").size()));
    if (!path) {
        fail(request, refusal, http::ApiError(400, "InvalidKey", "Invalid key"));
        return refusal;
    }
    if (auto problem = headerProblem(*path, contentTypeOf(request))) {
        fail(request, refusal, *problem);
        return refusal;
    }
    // The row is added as the caller and taken back: whatever would refuse
    // the upload refuses it now, before its body is read.
    auto lease = services.pool.acquire();
    if (!lease) {
        fail(request, refusal, http::noConnection(http::Service::Storage, services.pool));
        return refusal;
    }
    db::Transaction tx(**lease);
    if (auto err = tx.begin(settingsOf(who, request, db::Access::ReadWrite))) {
        fail(request, refusal, http::databaseError(http::Service::Storage, *err));
        return refusal;
    }
    auto added = addObjectRow(**lease, *path, contentTypeOf(request), declaredLength(request));
    tx.rollback();
    if (auto *refused = std::get_if<http::ApiError>(&added)) {
        fail(request, refusal, *refused);
        return refusal;
    }
    std::error_code ec;
    fs::create_directories(incomingFolder(services.config), ec);
    return std::nullopt;
}

void handleStorage(Services &services, const Identity &who, const http::Request &request,
                   http::Response &response, const std::string &rest)
{
    const std::string &m = request.method;
    std::string_view r = rest;
    if (r.rfind("object/sign/", 0) == 0) {
        auto path = objectPath(std::string(r.substr(12)));
        if (!path)
            return fail(request, response, http::ApiError(400, "InvalidKey", "Invalid key"));
        if (m == "POST")
            return sign(services, who, request, response, *path);
        if (m == "GET" || m == "HEAD")
            return readSigned(services, request, response, *path);
    } else if (r.rfind("object/", 0) == 0 && m == "POST") {
        auto path = objectPath(std::string(r.substr(7)));
        if (!path)
            return fail(request, response, http::ApiError(400, "InvalidKey", "Invalid key"));
        return upload(services, who, request, response, *path);
    }
    fail(request, response,
         http::ApiError(404, "NotFound", "Route " + m + " not supported").named("not_found"));
}

} // namespace gx::storage
