#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace pinpost::cli {

// "pinpost: 120/10000 looked up, 3 failed" on one line of standard error, redrawn in place at
// most ten times a second. Shown only when asked for, i.e. for many targets on a terminal.
class Progress {
public:
    Progress(std::FILE* terminal, std::size_t total, bool shown);

    void Done(bool failed);
    // Clears the line, so that a message written next starts on a clean one.
    void Clear();
    // Redraws the line at once (after a message).
    void Redraw();

private:
    std::FILE* m_terminal;
    std::size_t m_total;
    bool m_shown;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    std::chrono::steady_clock::time_point m_lastDrawn{};
};

} // namespace pinpost::cli
