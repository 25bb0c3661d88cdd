#include "storage/stored_files.h"

#include <cctype>

namespace gx::storage {

bool looksLikeUuid(const std::string &id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i])))
            return false;
    }
    return true;
}

std::filesystem::path fileOf(const Config &config, const std::string &bucket, const std::string &id)
{
    return std::filesystem::path(config.storageDir) / bucket / id;
}

std::filesystem::path namedFileOf(const Config &config, const std::string &bucket, const std::string &name)
{
    return std::filesystem::path(config.storageDir) / bucket / name;
}

} // namespace gx::storage
