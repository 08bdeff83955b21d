// A connection loop that cannot get what it needs from the system says so when it is made,
// instead of running deaf: pinpostd then stops with the reason.

#include "ConnectionLoop.h"
#include "Exception.h"
#include "ListeningSocket.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace pinpost::http {
namespace {

// Out of file descriptors, the loop's epoll instance cannot be made: exits 3 with the message.
[[noreturn]] void MakeALoopWithNoDescriptorLeft() {
    int port = 0;
    const int listener = ListenOn("127.0.0.1", 0, port);
    if (listener < 0)
        std::_Exit(2);
    // Every descriptor from here on is refused.
    const int next = dup(0);
    close(next);
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    const rlimit limit{static_cast<rlim_t>(next), before.rlim_max};
    setrlimit(RLIMIT_NOFILE, &limit);
    try {
        ConnectionLoop loop(
            listener, ServerLimits{}, [](std::string_view, const Peer&, bool) { return Answer{}; });
    } catch (const Exception& failure) {
        // The sanitizers' runtime needs descriptors of its own to check the call below.
        setrlimit(RLIMIT_NOFILE, &before);
        std::fprintf(stderr, "%s\n", failure.Message().c_str());
        std::_Exit(3);
    }
    std::_Exit(0);
}

TEST(ConnectionLoopDeathTest, NoDescriptorLeftFailsAtStartWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MakeALoopWithNoDescriptorLeft(), ::testing::ExitedWithCode(3),
                "Too many open files");
}

} // namespace
} // namespace pinpost::http
