// libFuzzer entry: any bytes as a query string must parse or be refused,
// never crash, hang or read out of bounds.
#include "rest/query_parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)gx::rest::parseQuery(text);
    (void)gx::rest::parseQuery(text, true);
    (void)gx::rest::parseSelect(text);
    (void)gx::rest::parseOrder(text);
    auto eq = text.find('=');
    if (eq != std::string_view::npos)
        (void)gx::rest::parseFilter(text.substr(0, eq), text.substr(eq + 1));
    return 0;
}
