#include "contacts/page_reader.h"

#include "common/text.h"

#include <pthread.h>

#include <gumbo.h>

namespace gx::contacts {
namespace {

// Enough for what a page of the fetcher's size limit can hold, kept small
// enough that the search's other findings never starve.
constexpr std::size_t maxText = 1024 * 1024;
constexpr std::size_t maxLinks = 2000;
constexpr std::size_t maxLinkText = 200;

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
            if (out.text.size() < maxText)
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
    std::string valid = text::validUtf8(job->html);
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
