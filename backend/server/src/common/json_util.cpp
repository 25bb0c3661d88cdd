#include "common/json_util.h"

#include "common/text.h"

#include <boost/json.hpp>

namespace gx {

std::string jsonString(std::string_view text)
{
    std::string valid = text::validUtf8(text);
    return boost::json::serialize(boost::json::value(boost::json::string_view(valid.data(), valid.size())));
}

} // namespace gx
