#include "QueryWindow.h"

#include <algorithm>

namespace pinpost::harvest {

namespace {

// A name's two queries go out together: the window never holds fewer.
constexpr double kLeast = 2;

} // namespace

QueryWindow::QueryWindow(std::size_t most, Clock::duration hold)
    : m_size(static_cast<double>(std::max<std::size_t>(most, 2))), m_most(m_size),
      m_least(std::max(kLeast, m_size / 4)), m_hold(hold), m_regrowTo(m_size),
      m_answersSinceCut(m_size) {}

void QueryWindow::Answered(Clock::time_point now) {
    ++m_answersSinceCut;
    if (m_size >= m_most || (m_lostYet && now - m_lastLoss < m_hold))
        return;
    if (m_size < m_regrowTo) {
        m_size = std::min(m_regrowTo, m_size + 1 / m_size);
    } else if (now - m_lastGrowth >= m_hold) {
        // Past what was safe before the loss, a query at a time: a loss is known only a timeout
        // after it, and a window grown meanwhile would lose more.
        m_size = std::min(m_most, m_size + 1);
        m_lastGrowth = now;
    }
}

void QueryWindow::Lost(Clock::time_point now) {
    m_lostYet = true;
    m_lastLoss = now;
    m_lastGrowth = now;
    // The other queries lost to the same overflow come back with it: one cut for them all.
    if (m_answersSinceCut < m_size)
        return;
    m_regrowTo = std::max(m_least, m_size * 3 / 4);
    m_size = std::max(m_least, m_size / 2);
    m_answersSinceCut = 0;
}

} // namespace pinpost::harvest
