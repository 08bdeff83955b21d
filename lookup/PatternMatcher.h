#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pinpost::lookup {

// One reusable matcher over PCRE2: UTF-8 mode, any newline convention, C-locale tables, every
// match call with PCRE2_NOTEMPTY. Anything the engine reports other than a match (its backtracking
// or depth limit reached, say) counts as no match.
class PatternMatcher {
public:
    PatternMatcher();
    ~PatternMatcher();
    PatternMatcher(const PatternMatcher&) = delete;
    PatternMatcher& operator=(const PatternMatcher&) = delete;

    // A pattern is compiled at its first match, and the last few compiled stay ready for when
    // they are set again.
    void SetRegEx(const std::string& pattern);
    const std::string& RegEx() const { return m_regex; }

    // Setting the subject moves the search start back to its first byte.
    void SetSubject(std::string subject);
    const std::string& Subject() const { return m_subject; }

    // Searches from the first byte of the subject.
    bool Match();
    // Searches from the end of the previous match; false once none is left. A failed search
    // records nothing and leaves the search start where it was.
    bool MatchAgain();

    // The highest group that took part in the recorded match (0 when nothing is recorded).
    int SubExpressionCount() const;
    // The bytes of group `index`; empty for a number above SubExpressionCount() or a group that
    // did not take part.
    std::string SubExpression(int index) const;

private:
    bool MatchFrom(std::size_t start);
    void Compile();

    struct Engine;
    std::unique_ptr<Engine> m_engine;
    std::string m_regex;
    std::string m_subject;
    bool m_subjectIsUtf8 = true;
    std::size_t m_searchStart = 0;
    // Start/end byte pairs of the recorded match, group 0 first.
    std::vector<std::size_t> m_groups;
};

} // namespace pinpost::lookup
