/*
 * Passes checkpoint requests from committing threads to one worker thread, using flags guarded by
 * a single mutex and one condition variable. The commit hook records the log's length and raises a
 * request; the worker lowers it, runs the callback and wakes the waiters. Requests raised during a
 * run fold into one further run.
 */
#include "WalCheckpointer.h"

#include <sqlite3.h>

namespace pinpost::store {

namespace {

int OnCommit(void* checkpointer, sqlite3*, const char*, int pages) {
    static_cast<WalCheckpointer*>(checkpointer)->Committed(pages);
    return SQLITE_OK;
}

} // namespace

WalCheckpointer::WalCheckpointer(std::function<void()> checkpoint, int mostPages)
    : m_checkpoint(std::move(checkpoint)), m_mostPages(mostPages) {}

WalCheckpointer::~WalCheckpointer() {
    Stop();
}

void WalCheckpointer::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WalCheckpointer::Watch(sqlite3* connection) {
    // Replaces SQLite's own checkpoint after a commit.
    sqlite3_wal_hook(connection, OnCommit, this);
}

void WalCheckpointer::Committed(int pages) {
    {
        std::lock_guard lock(m_mutex);
        m_logPages = pages;
        if (pages < kCheckpointPages || m_stop)
            return;
        m_wanted = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Work(); });
    }
    m_changed.notify_all();
}

void WalCheckpointer::WaitIfLong() {
    std::unique_lock lock(m_mutex);
    // A finished checkpoint leaves m_logPages as it was, so the flags end the wait; the next
    // commit reports the shorter log.
    m_changed.wait(
        lock, [this] { return m_logPages < m_mostPages || (!m_wanted && !m_running) || m_stop; });
}

void WalCheckpointer::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_wanted || m_stop; });
        if (m_stop)
            return;
        m_wanted = false;
        m_running = true;
        lock.unlock();
        // Runs unlocked, so that commits can still report their pages meanwhile.
        m_checkpoint();
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

} // namespace pinpost::store
