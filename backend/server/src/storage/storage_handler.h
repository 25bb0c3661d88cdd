#pragma once

#include "http/message.h"
#include "services.h"

#include <string>

namespace gx::storage {

// /storage/v1/…: private buckets on disk, uploads that never replace,
// signed links.
void handleStorage(Services &services, const Identity &who, const http::Request &request,
                   http::Response &response, const std::string &rest);

} // namespace gx::storage
