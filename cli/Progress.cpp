/*
 * Counts finished records and keeps one status line current by returning to column one, erasing to
 * the line's end and writing again. Callers wrap their own messages between Clear and Redraw.
 */
#include "Progress.h"

namespace pinpost::cli {

namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};

} // namespace

Progress::Progress(std::FILE* terminal, std::optional<std::size_t> total, bool shown)
    : m_terminal(terminal), m_total(total), m_shown(shown) {}

void Progress::Done(bool failed) {
    ++m_done;
    m_failed += failed ? 1 : 0;
    // The last record is drawn regardless of the interval, so the final count is right. With an
    // unknown total the comparison is never true.
    if (m_shown && m_done >= kShownFrom &&
        (m_done == m_total || std::chrono::steady_clock::now() - m_lastDrawn >= kRedrawEvery))
        Redraw();
}

void Progress::Clear() {
    // Does nothing unless a line is showing, so repeated calls write no stray escape codes.
    if (m_drawn)
        std::fputs("\r\x1b[K", m_terminal);
    m_drawn = false;
}

void Progress::Redraw() {
    if (!m_shown || m_done < kShownFrom)
        return;
    if (m_total)
        std::fprintf(m_terminal, "\r\x1b[Kpinpost: %zu/%zu looked up, %zu failed", m_done, *m_total,
                     m_failed);
    else
        std::fprintf(m_terminal, "\r\x1b[Kpinpost: %zu looked up, %zu failed", m_done, m_failed);
    std::fflush(m_terminal);
    m_drawn = true;
    m_lastDrawn = std::chrono::steady_clock::now();
}

} // namespace pinpost::cli
