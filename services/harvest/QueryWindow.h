#pragma once

#include <chrono>
#include <cstddef>

namespace pinpost::harvest {

// How many queries a harvest keeps outstanding at once: as many as its names in flight allow,
// until a try goes unanswered. A name server's socket holds only so many queries (about 256
// small ones in a default receive buffer), and a server slower than the harvest keeps its queue
// as long as the queries outstanding; past that, queries are dropped unseen, and each waits out
// a timeout. So, as a congestion window does: a loss halves the window (at most once a window's
// worth of answers, so that one overflow counts once, and never below a quarter of the most);
// it stays so for a first try's timeout after the last loss, since a loss is known only when its
// try's time is up; then it grows back by a query a window's worth of answers to three quarters
// of what it was at the loss, and past that by a query a timeout.
class QueryWindow {
public:
    using Clock = std::chrono::steady_clock;

    // `most`: the queries the names in flight allow; `hold`: the first try's timeout.
    QueryWindow(std::size_t most, Clock::duration hold);

    // Whether `more` queries may be sent with `outstanding` not yet answered.
    bool Allows(std::size_t outstanding, std::size_t more) const {
        return outstanding + more <= Size();
    }
    std::size_t Size() const { return static_cast<std::size_t>(m_size); }

    // A query answered at its first try (or given an answer that needs no other).
    void Answered(Clock::time_point now);
    // A query answered only after a try went unanswered, or given up.
    void Lost(Clock::time_point now);

private:
    double m_size;
    double m_most, m_least;
    Clock::duration m_hold;
    double m_regrowTo; // quickly, after a loss: three quarters of the window it was at
    Clock::time_point m_lastLoss, m_lastGrowth;
    bool m_lostYet = false;
    double m_answersSinceCut = 0;
};

} // namespace pinpost::harvest
