#pragma once

#include "config.h"

#include <filesystem>
#include <string>

namespace gx::storage {

// Where an object's bytes are kept: under its id.
std::filesystem::path fileOf(const Config &config, const std::string &bucket, const std::string &id);

// Where the first uploads were kept, under their names; still read.
std::filesystem::path namedFileOf(const Config &config, const std::string &bucket, const std::string &name);

} // namespace gx::storage
