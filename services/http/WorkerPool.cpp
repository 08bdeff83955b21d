/*
 * Runs queued jobs on a fixed set of threads. Add puts a job in the deque under the mutex and
 * wakes a sleeper unless a watching worker will pick the job up; Work takes jobs from the front
 * and runs them with the mutex free. The atomic m_queued follows the deque's size so that Watch
 * can poll it without the lock.
 */
#include "WorkerPool.h"

#include <sched.h>

namespace pinpost::http {

WorkerPool::WorkerPool(std::size_t workers, std::chrono::microseconds watch) : m_watch(watch) {
    for (std::size_t i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    Shutdown();
}

void WorkerPool::Add(std::function<void()> job) {
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_queued;
    }
    // A watching worker takes one job without being woken; any more need a sleeper.
    if (!m_watching || m_queued > 1)
        m_ready.notify_one();
}

void WorkerPool::Shutdown() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Every sleeper must see m_stopping. Work returns only once the deque is empty, so jobs
    // already queued are run before the joins end.
    m_ready.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
    m_threads.clear();
}

// Watches for a job for a moment, giving the processor to others meanwhile; true when one came.
bool WorkerPool::Watch() {
    bool expected = false;
    // Only the worker that turns the flag from false to true watches; the others go on to sleep.
    if (!m_watching.compare_exchange_strong(expected, true))
        return false;
    const auto until = std::chrono::steady_clock::now() + m_watch;
    bool came = false;
    while (!came && std::chrono::steady_clock::now() < until) {
        came = m_queued > 0;
        if (!came)
            sched_yield();
    }
    m_watching = false;
    return came;
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            if (m_jobs.empty() && !m_stopping) {
                // The mutex is free while watching, or Add could not queue the job watched for.
                // The wait below checks the deque again under the lock, so Watch's result is not
                // needed.
                lock.unlock();
                Watch();
                lock.lock();
            }
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            --m_queued;
        }
        job();
    }
}

} // namespace pinpost::http
