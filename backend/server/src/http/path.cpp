#include "http/path.h"

#include "common/text.h"

namespace gx::http {

std::optional<std::string> decodePathSegment(std::string_view raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            if (i + 2 >= raw.size())
                return std::nullopt;
            int hi = text::hexValue(raw[i + 1]), lo = text::hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(raw[i]);
        }
    }
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

} // namespace gx::http
