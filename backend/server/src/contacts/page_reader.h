#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gx::contacts {

struct PageLink
{
    std::string href;
    std::string text;
};

// What the contact search reads of a web page: its visible text (scripts,
// styles and templates left out, so nothing in code is taken for a
// contact), its links and their texts, and the mailto: and tel: links.
struct PageReading
{
    std::string title;
    std::string text;
    std::vector<PageLink> links;
    std::vector<std::string> mailtos;
    std::vector<std::string> tels;
};

// Reads `html` with gumbo, whatever it holds (HTML that is not HTML gives a
// page with little or no text). The parse runs on a thread with a large
// stack of its own, so a page nested a hundred thousand levels deep is read
// like any other instead of ending the server.
PageReading readPage(std::string_view html);

} // namespace gx::contacts
