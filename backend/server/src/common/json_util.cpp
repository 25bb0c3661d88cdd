#include "common/json_util.h"

#include "common/text.h"

#include <boost/json.hpp>

namespace gx {

std::string jsonString(std::string_view text)
{
    std::string valid = text::validUtf8(text);
    return boost::json::serialize(boost::json::value(boost::json::string_view(valid.data(), valid.size())));
}

std::string restErrorBody(std::string_view code, std::string_view message,
                          const std::optional<std::string> &details, const std::optional<std::string> &hint)
{
    std::string body =
        "{\"code\":" + jsonString(code) + ",\"message\":" + jsonString(message) + ",\"details\":";
    body += details ? jsonString(*details) : "null";
    body += ",\"hint\":";
    body += hint ? jsonString(*hint) : "null";
    body += "}";
    return body;
}

} // namespace gx
