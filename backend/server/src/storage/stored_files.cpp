#include "storage/stored_files.h"

namespace gx::storage {

std::filesystem::path fileOf(const Config &config, const std::string &bucket, const std::string &id)
{
    return std::filesystem::path(config.storageDir) / bucket / id;
}

std::filesystem::path namedFileOf(const Config &config, const std::string &bucket, const std::string &name)
{
    return std::filesystem::path(config.storageDir) / bucket / name;
}

} // namespace gx::storage
