#pragma once

#include "http/message.h"
#include "services.h"

#include <optional>
#include <string>

namespace gx::storage {

// /storage/v1/…: private buckets on disk, uploads that never replace,
// signed links.
void handleStorage(Services &services, const Identity &who, const http::Request &request,
                   http::Response &response, const std::string &rest);

// An upload decided from its header alone, before a byte of its body is
// read: the name, the type, the caller's right to add the object there, the
// bucket's types and a declared size within its limit, and a name not yet
// taken. Answers the refusal, or nothing when the body may come.
std::optional<http::Response> admitUpload(Services &services, const Identity &who,
                                          const http::Request &request, const std::string &rest);

// Where upload bodies are written as they arrive, beside the stored files
// so that keeping one is a rename.
std::string incomingFolder(const Config &config);

} // namespace gx::storage
