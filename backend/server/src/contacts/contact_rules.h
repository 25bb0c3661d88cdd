#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gx::contacts {

// The e-mail addresses written in a page's text, in lower case, each once:
// "name@domain.tld" with a real top-level domain (not an image's "@2x.png"),
// and the written-out "info [at] example [dot] ca" forms.
std::vector<std::string> emailsIn(std::string_view text);
// The address of a mailto: link's target (without "mailto:"), when it is one.
std::optional<std::string> emailOfMailto(std::string_view target);
bool plainEmail(std::string_view email);

// North American phone numbers written in a page's text, as "+1" and ten
// digits: grouped 3-3-4 (with "(604) ", "604-", "604.", "604 ", an optional
// leading 1 or +1), with a real area code and exchange (first digit 2 to 9,
// never N11). Runs of digits that are something else (a date, a price, a
// permit number, fourteen digits in a row) are not numbers to call.
std::vector<std::string> phonesIn(std::string_view text);
// A tel: link's number, when it is a North American one.
std::optional<std::string> phoneOfTel(std::string_view target);

// Whether a page says the business does not want unsolicited e-mail (or
// commercial messages, or solicitations) at its addresses.
bool saysNoUnsolicitedEmail(std::string_view text);

enum class PageKind
{
    Home,
    Contact,
    About,
    Other,
};
// What a page is by its address's path: "contact" or "about" in it, the
// home page for an empty path or "/".
PageKind pageKindOf(std::string_view path);

// A host without a leading "www.".
std::string siteHost(std::string_view host);
// Free mail services: their domain says nothing about the builder's site.
bool freeMailDomain(std::string_view domain);
// Directories and social sites: a page there is someone else's, so what it
// lists is a third party's find.
bool thirdPartyHost(std::string_view host);

} // namespace gx::contacts
