#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pinpost::http {

// Threads that run the jobs handed to them, in the order given. A worker that runs out of jobs
// watches for the next one for a moment before it sleeps (one worker at a time), so that a
// client asking request after request on a kept connection does not pay for waking a thread
// each time.
class WorkerPool {
public:
    WorkerPool(std::size_t workers, std::chrono::microseconds watch);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Add(std::function<void()> job);
    // Runs the jobs already given, then ends the threads.
    void Shutdown();
    // Jobs given that no worker has taken yet.
    std::size_t Queued() const { return m_queued; }

private:
    void Work();
    bool Watch();

    std::chrono::microseconds m_watch;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::atomic<std::size_t> m_queued{0};
    std::atomic<bool> m_watching{false}; // a worker watches for jobs instead of sleeping
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace pinpost::http
