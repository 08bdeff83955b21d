#include "PatternMatcher.h"

#include "Utf8.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <cstdint>
#include <pcre2.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pinpost::lookup {

namespace {
// Room for 99 groups besides the whole match.
constexpr std::uint32_t kMaxPairs = 100;
// A lookup switches between a handful of fixed patterns for each page; compiling one (with its
// JIT code) costs far more than the match itself, so the last few stay compiled.
constexpr std::size_t kPatternsKept = 8;
} // namespace

struct PatternMatcher::Engine {
    pcre2_compile_context* compileContext = nullptr;
    pcre2_match_data* matchData = nullptr;
    // Compiled patterns, oldest first; `code` is the current pattern's, or null until compiled.
    std::vector<std::pair<std::string, pcre2_code*>> kept;
    pcre2_code* code = nullptr;

    Engine() {
        compileContext = pcre2_compile_context_create(nullptr);
        // pcre2_maketables() under the C locale the process starts in gives the C tables; the
        // built-in default tables are those too, so none are passed.
        pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANY);
        matchData = pcre2_match_data_create(kMaxPairs, nullptr);
        if (compileContext == nullptr || matchData == nullptr)
            throw std::bad_alloc();
    }
    ~Engine() {
        for (auto& [pattern, compiled] : kept)
            pcre2_code_free(compiled);
        pcre2_match_data_free(matchData);
        pcre2_compile_context_free(compileContext);
    }
    void Select(const std::string& pattern) {
        code = nullptr;
        for (const auto& [keptPattern, compiled] : kept)
            if (keptPattern == pattern)
                code = compiled;
    }
    void Keep(const std::string& pattern, pcre2_code* compiled) {
        if (kept.size() == kPatternsKept) {
            pcre2_code_free(kept.front().second);
            kept.erase(kept.begin());
        }
        kept.emplace_back(pattern, compiled);
        code = compiled;
    }
};

// The engine is made at the first pattern: a matcher is made with the window, long before its
// first search, and PCRE2's contexts (its code and tables besides) would be held from start-up.
PatternMatcher::PatternMatcher() = default;
PatternMatcher::~PatternMatcher() = default;

void PatternMatcher::SetRegEx(const std::string& pattern) {
    if (!m_engine)
        m_engine = std::make_unique<Engine>();
    if (pattern == m_regex && m_engine->code != nullptr)
        return;
    m_regex = pattern;
    m_engine->Select(pattern);
    m_groups.clear();
}

void PatternMatcher::SetSubject(std::string subject) {
    m_subject = std::move(subject);
    // The engine checks the subject's UTF-8 from the start offset on at every call, which makes
    // walking all matches of a large page quadratic. Checking once per subject and telling the
    // engine gives the same results; a subject that fails the check is left to the engine's own.
    m_subjectIsUtf8 = IsValidUtf8(m_subject);
    m_searchStart = 0;
    m_groups.clear();
}

void PatternMatcher::Compile() {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_regex.data()), m_regex.size(),
                                     PCRE2_UTF, &error, &errorOffset, m_engine->compileContext);
    if (code == nullptr) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(error, text, sizeof text);
        // The program's patterns are fixed; a bad one is a programming error, not a user's.
        throw std::invalid_argument("pattern does not compile: " +
                                    std::string(reinterpret_cast<const char*>(text)));
    }
    // JIT gives the same captures as the interpreter; where it is not available the interpreter
    // runs instead.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    m_engine->Keep(m_regex, code);
}

bool PatternMatcher::MatchFrom(std::size_t start) {
    m_groups.clear();
    if (!m_engine)
        m_engine = std::make_unique<Engine>();
    if (m_engine->code == nullptr)
        Compile();
    const int rc = pcre2_match(
        m_engine->code, reinterpret_cast<PCRE2_SPTR>(m_subject.data()), m_subject.size(), start,
        PCRE2_NOTEMPTY | (m_subjectIsUtf8 ? PCRE2_NO_UTF_CHECK : 0u), m_engine->matchData, nullptr);
    if (rc <= 0)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_engine->matchData);
    m_groups.assign(ovector, ovector + 2 * static_cast<std::size_t>(rc));
    return true;
}

bool PatternMatcher::Match() {
    const bool found = MatchFrom(0);
    if (found)
        m_searchStart = m_groups[1];
    return found;
}

// A failed search leaves the search start where it was: only a new subject moves it back, so a
// new pattern goes on from the end of the last match found.
bool PatternMatcher::MatchAgain() {
    if (m_searchStart > m_subject.size())
        return false;
    if (!MatchFrom(m_searchStart))
        return false;
    // An empty match (not possible with PCRE2_NOTEMPTY) would move the start on by one byte.
    m_searchStart = m_groups[1] > m_groups[0] ? m_groups[1] : m_groups[1] + 1;
    return true;
}

int PatternMatcher::SubExpressionCount() const {
    return m_groups.empty() ? 0 : static_cast<int>(m_groups.size() / 2) - 1;
}

std::string PatternMatcher::SubExpression(int index) const {
    if (index < 0 || index > SubExpressionCount())
        return {};
    const std::size_t begin = m_groups[2 * index];
    const std::size_t end = m_groups[2 * index + 1];
    if (begin == PCRE2_UNSET || end < begin)
        return {};
    return m_subject.substr(begin, end - begin);
}

} // namespace pinpost::lookup
