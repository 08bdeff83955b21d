#include "BoundedCall.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pinpost::answers {

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_running{0};
std::atomic<std::size_t> g_threadsStarted{0};

// Owned jointly by the caller and the worker, so either may leave first.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> answer;
};

struct Job {
    std::function<std::optional<std::string>()> work;
    std::shared_ptr<Outcome> outcome;
};

// Threads kept for bounded calls. A thread of the resolver's pays for its own set-up on its
// first look-up (the resolver configuration read, name-service modules readied): about ten
// times the look-up itself for a name in the hosts file. Kept threads pay it once. A thread
// idle for a while ends, so that a burst leaves none behind.
class WorkerThreads {
public:
    void Submit(Job job) {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // Each call holds a slot until its work ends, so there are never more jobs than slots
        // and never need be more threads.
        if (m_jobs.size() > m_threads - m_busy &&
            m_threads < static_cast<std::size_t>(kMaxBoundedCalls)) {
            ++m_threads;
            g_threadsStarted.fetch_add(1);
            std::thread([this] { Serve(); }).detach();
        } else {
            m_jobAdded.notify_one();
        }
    }

private:
    static constexpr auto kIdleEnd = 10s;

    void Serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_jobAdded.wait_for(lock, kIdleEnd, [this] { return !m_jobs.empty(); })) {
                --m_threads;
                return;
            }
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            ++m_busy;
            lock.unlock();
            auto answer = job.work();
            // The work's captures go before the slot does, as when the thread ended with it.
            job.work = nullptr;
            // Free again before the caller hears: its next call must find this thread, not
            // start another while this one is on its way back.
            lock.lock();
            --m_busy;
            lock.unlock();
            {
                const std::lock_guard done(job.outcome->mutex);
                job.outcome->answer = std::move(answer);
                job.outcome->finished = true;
            }
            job.outcome->done.notify_all();
            job.outcome.reset();
            g_running.fetch_sub(1);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_jobAdded;
    std::deque<Job> m_jobs;
    std::size_t m_threads = 0;
    std::size_t m_busy = 0; // threads running a job
};

// Never destroyed: detached threads may still wait on it while the process exits.
WorkerThreads& Workers() {
    static WorkerThreads* const workers = new WorkerThreads;
    return *workers;
}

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

std::size_t BoundedCallThreadsStarted() {
    return g_threadsStarted.load();
}

std::optional<std::string> RunBounded(std::function<std::optional<std::string>()> work,
                                      std::chrono::milliseconds timeout) {
    RunningSlot slot;
    if (!slot.taken)
        return std::nullopt;
    auto outcome = std::make_shared<Outcome>();
    Workers().Submit({std::move(work), outcome});
    slot.handedOver = true;

    std::unique_lock lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, timeout, [&] { return outcome->finished; }))
        return std::nullopt;
    return std::move(outcome->answer);
}

} // namespace pinpost::answers
