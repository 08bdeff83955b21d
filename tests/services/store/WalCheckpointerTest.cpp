// The store's write-ahead log checkpointed on a thread of its own: a commit never runs the
// checkpoint itself, and a writer waits for it only once the log has grown past its bound, so
// that the log starts over rather than growing for as long as writes go on.

#include "WalCheckpointer.h"

#include "TestFolder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace pinpost::store {
namespace {

using namespace std::chrono_literals;

constexpr int kPageSize = 4096;

// A database in WAL mode with one table of page-sized rows: a transaction of n rows adds about
// n pages to the log.
class LoggedDatabase {
public:
    explicit LoggedDatabase(const std::string& path) : m_path(path) {
        m_db = Open();
        Run("PRAGMA synchronous = NORMAL");
        Run("CREATE TABLE t (x BLOB)");
    }
    ~LoggedDatabase() { sqlite3_close(m_db); }

    sqlite3* Open() const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        // As the store's connections do; a connection that has not read the database yet
        // does not know it is in WAL mode, and its checkpoint does nothing.
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        return db;
    }
    void Run(const std::string& sql) const {
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(m_db);
    }
    void AddPages(int pages) const {
        Run("BEGIN IMMEDIATE");
        Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(pages) + ") INSERT INTO t SELECT randomblob(" +
            std::to_string(kPageSize - 200) + ") FROM n");
        Run("COMMIT");
    }
    std::uintmax_t LogBytes() const { return std::filesystem::file_size(m_path + "-wal"); }
    sqlite3* Handle() const { return m_db; }

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
};

// A connection of its own that copies the log into the database, as the store's checkpoint does.
class CheckpointConnection {
public:
    explicit CheckpointConnection(const LoggedDatabase& database) : m_db(database.Open()) {}
    ~CheckpointConnection() { sqlite3_close(m_db); }
    CheckpointConnection(const CheckpointConnection&) = delete;
    CheckpointConnection& operator=(const CheckpointConnection&) = delete;

    void Copy() const {
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

private:
    sqlite3* m_db;
};

// A checkpoint that waits until the test lets it go.
class HeldCheckpoint {
public:
    explicit HeldCheckpoint(const LoggedDatabase& database) : m_connection(database) {}

    void Run() {
        std::unique_lock lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
        m_changed.wait_for(lock, 10s, [this] { return m_released; }); // a fault must not hang it
        lock.unlock();
        m_connection.Copy();
    }
    // The threads checkpoints ran on, once `count` have started.
    std::vector<std::thread::id> Started(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 30s, [&] { return m_threads.size() >= count; });
        return m_threads;
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    CheckpointConnection m_connection;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread::id> m_threads;
    bool m_released = false;
};

TEST(WalCheckpointer, ACommitLeavesItsCheckpointToAnotherThreadAndOnlyALongLogWaitsForIt) {
    testsupport::TestFolder folder("pinpost-wal-test");
    LoggedDatabase database(folder.Path("store.sqlite"));
    HeldCheckpoint checkpoint(database);
    constexpr int kMostPages = 3000;
    WalCheckpointer checkpointer([&checkpoint] { checkpoint.Run(); }, kMostPages);
    checkpointer.Watch(database.Handle());

    // Under SQLite's threshold nothing is asked; past it, the commit returns with the checkpoint
    // still held, on a thread that is not the writer's.
    database.AddPages(WalCheckpointer::kCheckpointPages / 2);
    database.AddPages(WalCheckpointer::kCheckpointPages);
    const auto started = checkpoint.Started(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0], std::this_thread::get_id());

    // A log under the bound does not wait for the checkpoint under way...
    checkpointer.WaitIfLong();
    // ...one past it does, until the checkpoint ends.
    database.AddPages(kMostPages);
    auto waited = std::async(std::launch::async, [&checkpointer] { checkpointer.WaitIfLong(); });
    EXPECT_EQ(waited.wait_for(300ms), std::future_status::timeout);
    checkpoint.Release();
    EXPECT_EQ(waited.wait_for(30s), std::future_status::ready);
}

// A checkpoint slower than the writer, as on a slow disk: it starts copying only once the writer
// has committed four more transactions, or once the writer waits for it. Counting commits and
// waits rather than sleeping keeps the test's outcome the same on a slow or busy machine.
class SlowCheckpoint {
public:
    explicit SlowCheckpoint(const LoggedDatabase& database) : m_connection(database) {}

    void Run() {
        std::unique_lock lock(m_mutex);
        const int from = m_commits;
        // The time limit only keeps a fault from hanging the test.
        m_changed.wait_for(lock, 5s, [&] { return m_commits >= from + 4 || m_writerWaits; });
        lock.unlock();
        m_connection.Copy();
    }
    void Committed() {
        Change([this] { ++m_commits; });
    }
    void WriterWaits(bool waits) {
        Change([&] { m_writerWaits = waits; });
    }

private:
    template <class Step> void Change(Step step) {
        std::lock_guard lock(m_mutex);
        step();
        m_changed.notify_all();
    }

    CheckpointConnection m_connection;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_commits = 0;
    bool m_writerWaits = false;
};

TEST(WalCheckpointer, UnderSteadyWritingTheLogStartsOverOncePastItsBound) {
    testsupport::TestFolder folder("pinpost-wal-test");
    LoggedDatabase database(folder.Path("store.sqlite"));
    SlowCheckpoint checkpoint(database);
    constexpr int kMostPages = 4000, kTransactionPages = 1500;
    WalCheckpointer checkpointer([&checkpoint] { checkpoint.Run(); }, kMostPages);
    checkpointer.Watch(database.Handle());

    std::uintmax_t largest = 0;
    for (int transaction = 0; transaction < 12; ++transaction) {
        auto waited =
            std::async(std::launch::async, [&checkpointer] { checkpointer.WaitIfLong(); });
        if (waited.wait_for(500ms) == std::future_status::timeout) {
            checkpoint.WriterWaits(true);
            waited.wait();
            checkpoint.WriterWaits(false);
        }
        database.AddPages(kTransactionPages);
        checkpoint.Committed();
        largest = std::max(largest, database.LogBytes());
    }
    // The bound, and the transaction that crossed it, and the one that starts the log over.
    const std::uintmax_t most = std::uintmax_t{kMostPages + 2 * kTransactionPages + 100} *
                                (kPageSize + 24); // a frame's header
    EXPECT_LE(largest, most);
    EXPECT_GT(largest, std::uintmax_t{kMostPages} * kPageSize); // it did not wait before
    checkpoint.WriterWaits(true); // for the last checkpoint, which no more commits will start
    checkpointer.Stop();
}

} // namespace
} // namespace pinpost::store
