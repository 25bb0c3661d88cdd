#pragma once

#include "http/message.h"
#include "services.h"

#include <string>

namespace gx::storage {

// /storage/v1/…: private buckets on disk, uploads that never replace,
// signed links.
void handleStorage(Services &services, const Identity &who, const http::Request &request,
                   http::Response &response, const std::string &rest);

// The storage service's error answer: {statusCode, code, error, message}.
void answerError(http::Response &response, const std::string &statusCode, const std::string &code,
                 const std::string &error, const std::string &message);

} // namespace gx::storage
