#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>

namespace pinpost::cli {

// "pinpost: 120/10000 looked up, 3 failed" (or "120 looked up, 3 failed" while the count is not
// known) on one line of standard error, redrawn in place at most ten times a second from the
// kShownFrom-th record on. Shown only when asked for: when standard error is a terminal and
// standard output is not, so that the line never shares the terminal with a record.
class Progress {
public:
    static constexpr std::size_t kShownFrom = 20;

    Progress(std::FILE* terminal, std::optional<std::size_t> total, bool shown);

    void Done(bool failed);
    // Clears the line, so that a message written next starts on a clean one.
    void Clear();
    // Redraws the line at once (after a message).
    void Redraw();

private:
    std::FILE* m_terminal;
    std::optional<std::size_t> m_total;
    bool m_shown;
    bool m_drawn = false;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    std::chrono::steady_clock::time_point m_lastDrawn{};
};

} // namespace pinpost::cli
