#include "storage/storage_handler.h"

namespace gx::storage {

void handleStorage(Services &, const http::Request &, http::Response &response, const std::string &)
{
    response.json(400, R"({"statusCode":"404","code":"NoSuchBucket","error":"Bucket not found","message":"Bucket not found"})");
}

} // namespace gx::storage
