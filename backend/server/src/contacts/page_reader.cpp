#include "contacts/page_reader.h"

#include "common/text.h"

#include <cctype>

#include <pthread.h>

#include <gumbo.h>

namespace gx::contacts {
namespace {

// Enough for what a page of the fetcher's size limit can hold, kept small
// enough that the search's other findings never starve.
constexpr std::size_t maxText = 1024 * 1024;
constexpr std::size_t maxLinks = 2000;
constexpr std::size_t maxLinkText = 200;
// Real pages nest a few dozen elements deep. The parser looks down its whole
// stack of open elements for many tags, so a page of nothing but opening
// tags would take it minutes: such a page is read only down to this depth.
constexpr std::size_t maxNesting = 512;

bool voidElement(std::string_view name)
{
    static constexpr std::string_view names[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                 "input", "link", "meta", "param", "source", "track", "wbr"};
    for (auto n : names)
        if (name == n)
            return true;
    return false;
}

// How much of `html` to parse: all of it, or up to the tag that opens an
// element deeper than maxNesting. Counts tags roughly (opening tags less
// closing ones), which is all a bound needs.
std::size_t nestingBound(std::string_view html)
{
    std::size_t depth = 0;
    for (std::size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != '<')
            continue;
        bool closing = html[i + 1] == '/';
        std::size_t start = i + (closing ? 2 : 1);
        std::size_t end = start;
        while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])))
            ++end;
        if (end == start)
            continue;
        std::string name = text::lowerAscii(std::string(html.substr(start, end - start)));
        if (closing) {
            if (depth > 0)
                --depth;
            continue;
        }
        auto close = html.find('>', end);
        bool selfClosing = close != std::string_view::npos && close > 0 && html[close - 1] == '/';
        if (voidElement(name) || selfClosing)
            continue;
        if (++depth > maxNesting)
            return i;
    }
    return html.size();
}

bool skipped(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_OBJECT;
}

std::string attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&element.attributes, name);
    return a && a->value ? std::string(a->value) : std::string();
}

// The text under `node`, for a link's text and the title.
std::string textUnder(const GumboNode *node, std::size_t limit)
{
    std::string out;
    std::vector<const GumboNode *> stack{node};
    while (!stack.empty() && out.size() < limit) {
        const GumboNode *n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            out += n->v.text.text;
            out += ' ';
        } else if (n->type == GUMBO_NODE_ELEMENT && !skipped(n->v.element.tag)) {
            const GumboVector &children = n->v.element.children;
            for (unsigned i = children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
        }
    }
    std::string collapsed;
    bool space = true;
    for (char c : out) {
        bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
        if (blank && space)
            continue;
        collapsed.push_back(blank ? ' ' : c);
        space = blank;
    }
    while (!collapsed.empty() && collapsed.back() == ' ')
        collapsed.pop_back();
    return collapsed.substr(0, limit);
}

void walk(const GumboNode *root, PageReading &out)
{
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
            if (out.text.size() < maxText) {
                out.text += node->v.text.text;
                out.text += ' ';
            }
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT &&
            node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else {
            const GumboElement &element = node->v.element;
            if (skipped(element.tag))
                continue;
            if (element.tag == GUMBO_TAG_TITLE && out.title.empty())
                out.title = textUnder(node, 300);
            if (element.tag == GUMBO_TAG_A || element.tag == GUMBO_TAG_AREA) {
                auto href = std::string(text::trimmed(attribute(element, "href")));
                auto lower = text::lowerAscii(href.substr(0, 7));
                if (lower.rfind("mailto:", 0) == 0)
                    out.mailtos.push_back(href.substr(7));
                else if (lower.rfind("tel:", 0) == 0)
                    out.tels.push_back(href.substr(4));
                else if (!href.empty() && out.links.size() < maxLinks)
                    out.links.push_back({href, textUnder(node, maxLinkText)});
            }
            // Blocks and line breaks end a word, so "604-555-0123" and an
            // address in the next cell never run together.
            if (out.text.size() < maxText && !out.text.empty() && out.text.back() != '\n')
                out.text += '\n';
            children = &element.children;
        }
        for (unsigned i = children->length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
    }
}

struct ParseJob
{
    std::string_view html;
    PageReading out;
};

void *parseOnThread(void *arg)
{
    auto *job = static_cast<ParseJob *>(arg);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 100;
    std::string valid = text::validUtf8(job->html.substr(0, nestingBound(job->html)));
    GumboOutput *output = gumbo_parse_with_options(&options, valid.data(), valid.size());
    if (output) {
        walk(output->document, job->out);
        gumbo_destroy_output(&options, output);
    }
    return nullptr;
}

} // namespace

PageReading readPage(std::string_view html)
{
    ParseJob job{html, {}};
    // gumbo frees its tree by recursion: a deeply nested page needs a deep
    // stack. The stack is reserved, not used, unless the page needs it.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512u * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &parseOnThread, &job) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return std::move(job.out);
}

} // namespace gx::contacts
