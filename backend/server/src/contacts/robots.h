#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gx::contacts {

// A site's robots.txt rules for one robot (RFC 9309): the group naming the
// robot's token, else the "*" group; the longest matching path wins, and
// "allow" wins a tie; "*" and a closing "$" in paths.
class RobotsRules
{
public:
    static RobotsRules allowAll();
    static RobotsRules disallowAll();
    static RobotsRules parse(std::string_view text, std::string_view robotToken);

    // `path` with its query, as it is asked for ("/contact-us?x=1").
    bool allows(std::string_view path) const;

private:
    struct Rule
    {
        bool allow;
        std::string pattern;
    };
    std::vector<Rule> m_rules;
};

} // namespace gx::contacts
