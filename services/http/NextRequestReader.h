#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace pinpost::http {

// What a worker that has just sent a kept connection's answer whole reads from it while it
// watches for the client's next request, for a moment, instead of handing the connection back
// to the connection loop: a client asking request after request then costs no wake-up of the
// loop and no hand-over between threads.
//
// Only a whole request is taken (framed as the loop frames one, "Range" dropped as the loop
// drops it); everything else is left for the loop: the bytes of a request not yet whole, the end
// of what the client sends, a failed connection. At most one request's head and body are held.
class NextRequestReader {
public:
    using Clock = std::chrono::steady_clock;

    // `received`: what was read from `fd` already and not yet taken. `giveWayFd`, when given,
    // becomes readable when the worker must give way: it is waited on with `fd`, so that the
    // worker goes at once; without it the worker looks every 50 µs.
    NextRequestReader(int fd, std::size_t maxHead, std::size_t maxBody, std::string received = {},
                      int giveWayFd = -1);

    // The next whole request, from what was read already or from what arrives before `until`.
    // Nothing once `until` has passed, as soon as `giveWay` says another job waits for a worker
    // (checked before each request is taken, so that requests already read are then left for
    // the loop to queue fairly), once the client has finished sending (the loop answers such a
    // client only if it is still there to read) or when the connection failed.
    std::optional<std::string> Next(Clock::time_point until, const std::function<bool()>& giveWay);

    // What was read and not taken, for the loop.
    std::string TakeReceived();
    // Since when the bytes of `TakeReceived` have been arriving: a request's time limit runs
    // from its first byte.
    std::optional<Clock::time_point> ReceivingSince() const { return m_since; }
    bool PeerDone() const { return m_peerDone; }
    bool Failed() const { return m_failed; }

private:
    void ReadWhatHasArrived();
    std::optional<std::string> TakeWhole();
    bool Wait(Clock::time_point until) const;

    int m_fd;
    int m_giveWayFd;
    std::size_t m_maxHead;
    std::size_t m_maxBody;
    std::string m_in;
    std::optional<Clock::time_point> m_since;
    bool m_peerDone = false;
    bool m_failed = false;
    bool m_overlong = false;
};

} // namespace pinpost::http
