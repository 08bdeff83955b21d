#include "BoundedCall.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace pinpost::answers {

namespace {

std::atomic<int> g_running{0};

// Owned jointly by the caller and the worker, so either may leave first.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> answer;
};

struct RunningSlot {
    RunningSlot() : taken(g_running.fetch_add(1) < kMaxBoundedCalls) {}
    ~RunningSlot() {
        if (!handedOver)
            g_running.fetch_sub(1);
    }
    RunningSlot(const RunningSlot&) = delete;
    RunningSlot& operator=(const RunningSlot&) = delete;
    bool taken;
    bool handedOver = false;
};

} // namespace

std::optional<std::string> RunBounded(std::function<std::optional<std::string>()> work,
                                      std::chrono::milliseconds timeout) {
    RunningSlot slot;
    if (!slot.taken)
        return std::nullopt;
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, work = std::move(work)] {
        auto answer = work();
        {
            const std::lock_guard lock(outcome->mutex);
            outcome->answer = std::move(answer);
            outcome->finished = true;
        }
        outcome->done.notify_all();
        g_running.fetch_sub(1);
    }).detach();
    slot.handedOver = true;

    std::unique_lock lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, timeout, [&] { return outcome->finished; }))
        return std::nullopt;
    return std::move(outcome->answer);
}

} // namespace pinpost::answers
