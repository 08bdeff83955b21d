#pragma once

#include "PatternMatcher.h"

#include <optional>
#include <string>
#include <vector>

namespace pinpost::services::testing {

// Reads a page the way the Pinpost client does: group 2 of the first match of a location or
// address pattern, and group 1 of every match of the host-name pattern.
inline std::optional<std::string> FirstGroup2(const std::string& pattern, const std::string& page) {
    PatternMatcher matcher;
    matcher.SetRegEx(pattern);
    matcher.SetSubject(page);
    if (!matcher.Match()) {
        return std::nullopt;
    }
    return matcher.SubExpression(2);
}

inline std::vector<std::string> AllGroup1(const std::string& pattern, const std::string& page) {
    PatternMatcher matcher;
    matcher.SetRegEx(pattern);
    matcher.SetSubject(page);
    std::vector<std::string> found;
    while (matcher.MatchAgain()) {
        found.push_back(matcher.SubExpression(1));
    }
    return found;
}

} // namespace pinpost::services::testing
