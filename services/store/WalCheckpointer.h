#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

namespace pinpost::store {

// Copies a SQLite store's write-ahead log into the database file on a thread of its own, in
// place of SQLite's checkpoint after a commit, which the committing thread runs itself: a
// checkpoint writes as many pages again, and syncs the file, while the writer could be building
// its next transaction. The log is only started again from its beginning when a write begins
// after a checkpoint has finished, so under steady writing it grows; past `mostPages` a writer
// waits for the checkpoint under way (WaitIfLong), and the log starts over.
class WalCheckpointer {
public:
    // SQLite's own: a checkpoint once the log holds this many pages.
    static constexpr int kCheckpointPages = 1000;
    // 128 MiB of 4 KiB pages: a few of the largest batches the recorders write.
    static constexpr int kMostPages = 32768;

    // `checkpoint` runs one passive checkpoint of the database (on a connection of its own); it
    // may fail, and the next commit asks again.
    explicit WalCheckpointer(std::function<void()> checkpoint, int mostPages = kMostPages);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Hands the checkpoints of a connection's commits to this checkpointer. `connection` must be
    // closed before the checkpointer is destroyed.
    void Watch(sqlite3* connection);
    // Called before a write transaction begins: while the log is past `mostPages` and a
    // checkpoint is wanted or under way, waits for it, so that the write starts the log over.
    void WaitIfLong();
    // After a commit that left `pages` in the log (what Watch installs).
    void Committed(int pages);
    // Ends the thread, after the checkpoint under way; no checkpoint starts from then on.
    void Stop();

private:
    void Work();

    const std::function<void()> m_checkpoint;
    const int m_mostPages;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_logPages = 0;     // as the last commit left the log
    bool m_wanted = false;  // a commit asked for a checkpoint that has not started yet
    bool m_running = false; // a checkpoint is under way
    bool m_stop = false;
    std::thread m_thread; // started by the first checkpoint wanted
};

} // namespace pinpost::store
