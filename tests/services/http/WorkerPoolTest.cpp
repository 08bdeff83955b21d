// The workers that answer requests: every job handed over runs, in the order given, as many at
// once as there are workers, and none is lost when the pool shuts down.

#include "WorkerPool.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace pinpost::http {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, RunsEveryJobGivenInOrderEvenWhenShutDownAtOnce) {
    std::vector<int> ran;
    {
        WorkerPool pool(1, 200us);
        for (int i = 0; i < 1000; ++i)
            pool.Add([&ran, i] { ran.push_back(i); });
        pool.Shutdown();
    }
    ASSERT_EQ(ran.size(), 1000U);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(WorkerPool, RunsAsManyJobsAtOnceAsItHasWorkers) {
    constexpr int kWorkers = 4;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int sawAll = 0;
    WorkerPool pool(kWorkers, 200us);
    // Each job waits until all have started: with fewer workers at once, none would see it.
    // Given one at a time with pauses, so that a watching worker is there to take each.
    for (int i = 0; i < kWorkers; ++i) {
        pool.Add([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            if (changed.wait_for(lock, 5s, [&] { return started == kWorkers; }))
                ++sawAll;
        });
        std::this_thread::sleep_for(1ms);
    }
    pool.Shutdown();
    EXPECT_EQ(sawAll, kWorkers);
}

} // namespace
} // namespace pinpost::http
