#include "contacts/contact_rules.h"

#include "common/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>

namespace gx::contacts {
namespace {

bool localChar(unsigned char c)
{
    return std::isalnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool domainChar(unsigned char c)
{
    return std::isalnum(c) || c == '.' || c == '-';
}

bool endsWithLabel(std::string_view domain, std::string_view suffix)
{
    return domain == suffix || (domain.size() > suffix.size() && text::endsWith(domain, suffix) &&
                                domain[domain.size() - suffix.size() - 1] == '.');
}

// "info [at] example [dot] ca" and "(at)"/"(dot)" written out as symbols.
std::string unhidden(std::string_view text)
{
    std::string out(text);
    static const std::array<std::pair<const char *, const char *>, 8> forms{{{" [at] ", "@"},
                                                                             {"[at]", "@"},
                                                                             {" (at) ", "@"},
                                                                             {"(at)", "@"},
                                                                             {" [dot] ", "."},
                                                                             {"[dot]", "."},
                                                                             {" (dot) ", "."},
                                                                             {"(dot)", "."}}};
    for (const auto &[from, to] : forms) {
        std::string lowerOut = text::lowerAscii(out);
        std::string f = from;
        std::size_t at = 0;
        std::string rebuilt;
        std::size_t copied = 0;
        while ((at = lowerOut.find(f, at)) != std::string::npos) {
            rebuilt.append(out, copied, at - copied);
            rebuilt += to;
            at += f.size();
            copied = at;
        }
        rebuilt.append(out, copied, std::string::npos);
        out = std::move(rebuilt);
    }
    return out;
}

bool realNanp(const std::string &ten)
{
    if (ten.size() != 10)
        return false;
    auto n11 = [&](std::size_t at) { return ten[at + 1] == '1' && ten[at + 2] == '1'; };
    return ten[0] >= '2' && ten[3] >= '2' && !n11(0) && !n11(3);
}

// A number written 3-3-4 starting at `i`: "+1 604 555 0123", "1-604-555-0123",
// "(604) 555-0123", "604.555.0123". Answers its ten digits and where it ends.
std::optional<std::pair<std::string, std::size_t>> nanpAt(std::string_view t, std::size_t i)
{
    auto digits = [&](std::size_t at, std::size_t n) {
        if (at + n > t.size())
            return false;
        for (std::size_t k = 0; k < n; ++k)
            if (!std::isdigit(static_cast<unsigned char>(t[at + k])))
                return false;
        return true;
    };
    auto separator = [&](std::size_t at) {
        return at < t.size() && (t[at] == ' ' || t[at] == '-' || t[at] == '.');
    };
    std::size_t at = i;
    if (at < t.size() && t[at] == '+') {
        if (!(at + 1 < t.size() && t[at + 1] == '1'))
            return std::nullopt;
        ++at;
    }
    if (at < t.size() && t[at] == '1' && separator(at + 1) &&
        (t[i] == '+' || digits(at + 2, 3) || t[at + 2] == '('))
        at += 2;
    else if (t[i] == '+')
        return std::nullopt;
    std::string ten;
    if (at < t.size() && t[at] == '(') {
        if (!digits(at + 1, 3) || at + 4 >= t.size() || t[at + 4] != ')')
            return std::nullopt;
        ten.append(t.substr(at + 1, 3));
        at += 5;
        if (at < t.size() && t[at] == ' ')
            ++at;
    } else {
        if (!digits(at, 3) || !separator(at + 3))
            return std::nullopt;
        ten.append(t.substr(at, 3));
        at += 4;
    }
    if (!digits(at, 3) || !(at + 3 < t.size() && (t[at + 3] == '-' || t[at + 3] == '.' || t[at + 3] == ' ')))
        return std::nullopt;
    ten.append(t.substr(at, 3));
    at += 4;
    if (!digits(at, 4))
        return std::nullopt;
    ten.append(t.substr(at, 4));
    at += 4;
    if (at < t.size() &&
        (std::isalnum(static_cast<unsigned char>(t[at])) ||
         (t[at] == '-' && at + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[at + 1])))))
        return std::nullopt;
    if (!realNanp(ten))
        return std::nullopt;
    return std::make_pair(ten, at);
}

} // namespace

bool plainEmail(std::string_view email)
{
    auto at = email.find('@');
    if (at == std::string_view::npos || at == 0 || at > 64 || email.size() > 254 ||
        email.find('@', at + 1) != std::string_view::npos)
        return false;
    auto local = email.substr(0, at);
    auto domain = email.substr(at + 1);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : local)
        if (!localChar(c))
            return false;
    if (domain.size() < 4 || domain.front() == '.' || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : domain)
        if (!domainChar(c))
            return false;
    auto dot = domain.rfind('.');
    auto top = domain.substr(dot + 1);
    if (top.size() < 2 || top.size() > 24)
        return false;
    for (unsigned char c : top)
        if (!std::isalpha(c))
            return false;
    // Retina images ("logo@2x.png"), files and the placeholders of forms.
    static const std::set<std::string, std::less<>> files{
        "png", "jpg", "jpeg", "gif", "svg", "webp", "css", "js", "ico", "bmp", "pdf", "avif", "tif", "tiff"};
    if (files.count(text::lowerAscii(top)))
        return false;
    auto lowerDomain = text::lowerAscii(domain);
    for (const char *placeholder :
         {"example.com", "example.org", "example.net", "domain.com", "yourdomain.com", "email.com",
          "sentry.io", "wixpress.com", "sentry.wixpress.com"})
        if (endsWithLabel(lowerDomain, placeholder))
            return false;
    std::size_t start = 0;
    while (start < domain.size()) {
        auto dotAt = domain.find('.', start);
        auto label =
            domain.substr(start, dotAt == std::string_view::npos ? std::string_view::npos : dotAt - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        if (dotAt == std::string_view::npos)
            break;
        start = dotAt + 1;
    }
    return true;
}

std::vector<std::string> emailsIn(std::string_view original)
{
    std::string text = unhidden(original);
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::size_t at = 0;
    while ((at = text.find('@', at)) != std::string::npos) {
        std::size_t start = at;
        while (start > 0 && localChar(static_cast<unsigned char>(text[start - 1])) && at - start < 64)
            --start;
        std::size_t end = at + 1;
        while (end < text.size() && domainChar(static_cast<unsigned char>(text[end])) && end - at < 254)
            ++end;
        std::string candidate = text.substr(start, end - start);
        while (!candidate.empty() && (candidate.front() == '.' || candidate.front() == '-'))
            candidate.erase(candidate.begin());
        while (!candidate.empty() && (candidate.back() == '.' || candidate.back() == '-'))
            candidate.pop_back();
        candidate = text::lowerAscii(candidate);
        if (plainEmail(candidate) && seen.insert(candidate).second)
            out.push_back(candidate);
        at = end;
    }
    return out;
}

std::optional<std::string> emailOfMailto(std::string_view target)
{
    auto address = std::string(target.substr(0, target.find('?')));
    std::string decoded;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size() && text::hexValue(address[i + 1]) >= 0 &&
            text::hexValue(address[i + 2]) >= 0) {
            decoded.push_back(
                static_cast<char>(text::hexValue(address[i + 1]) * 16 + text::hexValue(address[i + 2])));
            i += 2;
        } else {
            decoded.push_back(address[i]);
        }
    }
    decoded = text::lowerAscii(std::string(text::trimmed(decoded)));
    // A mailto: may name several addresses; the first is the one shown.
    decoded = decoded.substr(0, decoded.find(','));
    if (!plainEmail(decoded))
        return std::nullopt;
    return decoded;
}

std::vector<std::string> phonesIn(std::string_view text)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char first = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(first) && first != '+' && first != '(')
            continue;
        // A number glued to a word or to other figures ("BP-2024-…",
        // "No.6045550123", "1/604…") is part of something else.
        if (i > 0) {
            unsigned char before = static_cast<unsigned char>(text[i - 1]);
            if (std::isalnum(before) || before == '-' || before == '/' || before == '.' || before == '+' ||
                before == '(' || before == '$' || before == ',')
                continue;
        }
        if (auto found = nanpAt(text, i)) {
            if (seen.insert(found->first).second)
                out.push_back("+1" + found->first);
            i = found->second - 1;
        }
    }
    return out;
}

std::optional<std::string> phoneOfTel(std::string_view target)
{
    std::string digits;
    for (unsigned char c : target.substr(0, target.find_first_of(";?")))
        if (std::isdigit(c))
            digits.push_back(static_cast<char>(c));
        else if (c != '+' && c != '-' && c != '.' && c != ' ' && c != '(' && c != ')' && c != '%' &&
                 !std::isxdigit(c))
            return std::nullopt;
    if (digits.size() == 11 && digits.front() == '1')
        digits.erase(digits.begin());
    if (!realNanp(digits))
        return std::nullopt;
    return "+1" + digits;
}

bool saysNoUnsolicitedEmail(std::string_view original)
{
    std::string text = " " + text::lowerAscii(original) + " ";
    for (auto &c : text)
        if (c == '\n' || c == '\t' || c == '\r')
            c = ' ';
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of(".!?;", start);
        if (end == std::string::npos)
            end = text.size();
        std::string sentence = " " + text.substr(start, end - start) + " ";
        start = end + 1;
        if (sentence.find("no solicit") != std::string::npos)
            return true;
        bool negated = false;
        for (const char *word : {" no ", " not ", "n't ", " never ", " without ", "prohibit", " do not "})
            negated = negated || sentence.find(word) != std::string::npos;
        if (!negated)
            continue;
        if (sentence.find("unsolicited") != std::string::npos ||
            sentence.find("commercial electronic message") != std::string::npos ||
            ((sentence.find("solicitation") != std::string::npos ||
              sentence.find("soliciting") != std::string::npos) &&
             (sentence.find("mail") != std::string::npos || sentence.find("message") != std::string::npos)))
            return true;
    }
    return false;
}

PageKind pageKindOf(std::string_view path)
{
    auto lower = text::lowerAscii(path);
    if (lower.find("contact") != std::string::npos)
        return PageKind::Contact;
    if (lower.find("about") != std::string::npos)
        return PageKind::About;
    if (lower.empty() || lower == "/")
        return PageKind::Home;
    return PageKind::Other;
}

std::string siteHost(std::string_view host)
{
    auto lower = text::lowerAscii(host);
    if (lower.rfind("www.", 0) == 0)
        lower.erase(0, 4);
    return lower;
}

bool freeMailDomain(std::string_view domain)
{
    static const std::array<const char *, 24> services{
        "gmail.com",   "googlemail.com", "yahoo.com", "yahoo.ca",  "hotmail.com", "hotmail.ca",
        "outlook.com", "live.com",       "live.ca",   "msn.com",   "icloud.com",  "me.com",
        "mac.com",     "aol.com",        "shaw.ca",   "telus.net", "rogers.com",  "sympatico.ca",
        "bell.net",    "protonmail.com", "proton.me", "gmx.com",   "mail.com",    "yandex.com"};
    auto lower = text::lowerAscii(domain);
    for (const char *s : services)
        if (endsWithLabel(lower, s))
            return true;
    return false;
}

bool thirdPartyHost(std::string_view host)
{
    static const std::array<const char *, 16> directories{
        "facebook.com", "instagram.com",  "linkedin.com", "twitter.com", "x.com",         "yelp.ca",
        "yelp.com",     "yellowpages.ca", "houzz.com",    "houzz.ca",    "homestars.com", "bbb.org",
        "canada411.ca", "google.com",     "goo.gl",       "tiktok.com"};
    auto lower = siteHost(host);
    for (const char *d : directories)
        if (endsWithLabel(lower, d))
            return true;
    return false;
}

} // namespace gx::contacts
