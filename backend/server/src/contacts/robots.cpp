#include "contacts/robots.h"

#include "common/text.h"

namespace gx::contacts {
namespace {

// Whether `glob` ("*" any run) matches all of `path`; iterative, with one
// backtrack point, so a pattern of many stars costs at most its length
// times the path's.
bool globMatches(std::string_view glob, std::string_view path)
{
    std::size_t g = 0, s = 0, star = std::string_view::npos, resume = 0;
    while (s < path.size()) {
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = s;
        } else if (g < glob.size() && glob[g] == path[s]) {
            ++g;
            ++s;
        } else if (star != std::string_view::npos) {
            g = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

// A rule's path matches the start of `path`, or all of it with a closing "$".
bool matches(std::string_view pattern, std::string_view path)
{
    if (!pattern.empty() && pattern.back() == '$')
        return globMatches(pattern.substr(0, pattern.size() - 1), path);
    return globMatches(std::string(pattern) + "*", path);
}

} // namespace

RobotsRules RobotsRules::allowAll()
{
    return RobotsRules{};
}

RobotsRules RobotsRules::disallowAll()
{
    RobotsRules r;
    r.m_rules.push_back({false, "/"});
    return r;
}

RobotsRules RobotsRules::parse(std::string_view text, std::string_view robotToken)
{
    struct Group
    {
        std::vector<std::string> agents;
        std::vector<Rule> rules;
    };
    std::vector<Group> groups;
    bool inAgents = false;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        line = line.substr(0, line.find('#'));
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto key = text::lowerAscii(std::string(text::trimmed(line.substr(0, colon))));
        auto value = std::string(text::trimmed(line.substr(colon + 1)));
        while (!value.empty() && value.back() == '\r')
            value.pop_back();
        if (key == "user-agent") {
            if (!inAgents)
                groups.push_back({});
            groups.back().agents.push_back(text::lowerAscii(value));
            inAgents = true;
        } else if ((key == "allow" || key == "disallow") && !groups.empty()) {
            inAgents = false;
            // An empty "Disallow:" allows everything.
            if (!value.empty())
                groups.back().rules.push_back({key == "allow", value});
        } else {
            inAgents = false;
        }
    }
    auto token = text::lowerAscii(robotToken);
    RobotsRules mine, everyone;
    bool named = false, starred = false;
    for (const auto &g : groups) {
        for (const auto &a : g.agents) {
            if (a == token) {
                named = true;
                mine.m_rules.insert(mine.m_rules.end(), g.rules.begin(), g.rules.end());
            } else if (a == "*") {
                starred = true;
                everyone.m_rules.insert(everyone.m_rules.end(), g.rules.begin(), g.rules.end());
            }
        }
    }
    if (named)
        return mine;
    return starred ? everyone : allowAll();
}

bool RobotsRules::allows(std::string_view path) const
{
    std::size_t best = 0;
    bool allowed = true;
    bool any = false;
    for (const auto &rule : m_rules) {
        if (!matches(rule.pattern, path))
            continue;
        if (!any || rule.pattern.size() > best || (rule.pattern.size() == best && rule.allow)) {
            best = rule.pattern.size();
            allowed = rule.allow;
            any = true;
        }
    }
    return allowed;
}

} // namespace gx::contacts
