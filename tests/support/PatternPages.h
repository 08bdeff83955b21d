#pragma once

#include "PatternMatcher.h"

#include <optional>
#include <string>
#include <vector>

namespace pinpost::testsupport {

// The page pieces the program's patterns look for, and the patterns' captures read back the way
// the Pinpost client reads them.

inline std::string CityRow(const std::string& city) {
    return "<tr><td>City</td><td align=left><b>" + city + "</b></td></tr>";
}
inline std::string CountryRow(const std::string& country) {
    return "<tr><td>Country</td><td align=\"left\"><b>" + country + "</b></td></tr>";
}
inline std::string StateRow(const std::string& state) {
    return "<tr><td>State or Region</td><td align=left><b>" + state + "</b></td></tr>";
}
inline std::string HostLink(const std::string& host) {
    return "<a href=\"http://reverse.test/whois/" + host + "\">Whois</a>";
}

// Group 2 of the first match, as the client reads the address and location patterns; nothing
// when the pattern does not match.
inline std::optional<std::string> FirstGroup2(const std::string& pattern, const std::string& page) {
    lookup::PatternMatcher matcher;
    matcher.SetRegEx(pattern);
    matcher.SetSubject(page);
    if (!matcher.Match())
        return std::nullopt;
    return matcher.SubExpression(2);
}

// Group 1 of every match in page order, as the client reads the host-name pattern.
inline std::vector<std::string> AllGroup1(const std::string& pattern, const std::string& page) {
    lookup::PatternMatcher matcher;
    matcher.SetRegEx(pattern);
    matcher.SetSubject(page);
    std::vector<std::string> found;
    while (matcher.MatchAgain())
        found.push_back(matcher.SubExpression(1));
    return found;
}

} // namespace pinpost::testsupport
