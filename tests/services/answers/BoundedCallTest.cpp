#include "BoundedCall.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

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
