#include "BoundedCall.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pinpost::answers {
namespace {

using namespace std::chrono_literals;
using Maybe = std::optional<std::string>;

// A gate that work waits at until the test opens it; shared so that work outliving a test body
// never touches a dead object.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void Open() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void Pass() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
};

TEST(RunBounded, GivesTheAnswerInTime) {
    EXPECT_EQ(RunBounded([] { return Maybe("answer"); }, 10s), Maybe("answer"));
    EXPECT_EQ(RunBounded([] { return Maybe(); }, 10s), std::nullopt);
}

TEST(RunBounded, GivesNothingWhenTheWorkOutlastsTheWait) {
    auto gate = std::make_shared<Gate>();
    EXPECT_EQ(RunBounded(
                  [gate] {
                      gate->Pass();
                      return Maybe("too late");
                  },
                  50ms),
              std::nullopt);
    gate->Open();
}

// A resolver thread readies itself on its first look-up, at many times the cost of the look-up:
// calls made one after another must find the thread an earlier one left, not start new ones,
// even when each is made the moment the one before has its answer and its thread is still on
// its way back.
TEST(RunBounded, CallsOneAfterAnotherStartNoNewThreads) {
    ASSERT_EQ(RunBounded([] { return Maybe("first"); }, 10s), Maybe("first"));
    const std::size_t started = BoundedCallThreadsStarted();
    for (int call = 0; call < 50; ++call)
        ASSERT_EQ(RunBounded([call] { return Maybe(std::to_string(call)); }, 10s),
                  Maybe(std::to_string(call)));
    EXPECT_EQ(BoundedCallThreadsStarted(), started);
}

// Calls made at once each get a thread: work that can only end when all of them run together
// ends, and every caller has its answer.
TEST(RunBounded, CallsAtOnceEachGetAThread) {
    constexpr int kCallers = 16;
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        int present = 0;
    };
    auto meeting = std::make_shared<Meeting>();
    std::vector<Maybe> answers(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            answers[i] = RunBounded(
                [meeting, i] {
                    std::unique_lock lock(meeting->mutex);
                    ++meeting->present;
                    meeting->arrived.notify_all();
                    if (!meeting->arrived.wait_for(
                            lock, 5s, [&] { return meeting->present == kCallers; }))
                        return Maybe();
                    return Maybe(std::to_string(i));
                },
                10s);
        });
    }
    for (auto& caller : callers)
        caller.join();
    for (int i = 0; i < kCallers; ++i)
        EXPECT_EQ(answers[i], Maybe(std::to_string(i)));
}

TEST(RunBounded, StuckCallsCannotPileUpThreads) {
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < kMaxBoundedCalls; ++i) {
        RunBounded(
            [gate] {
                gate->Pass();
                return Maybe("late");
            },
            1ms);
    }
    // Every slot is held by stuck work: even an instant answer is not waited for.
    EXPECT_EQ(RunBounded([] { return Maybe("instant"); }, 10s), std::nullopt);
    gate->Open();
    // Once the stuck work ends its slots come back.
    Maybe answer;
    for (int attempt = 0; attempt < 200 && !answer; ++attempt) {
        answer = RunBounded([] { return Maybe("instant"); }, 10s);
        if (!answer)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(answer, Maybe("instant"));
}

} // namespace
} // namespace pinpost::answers
