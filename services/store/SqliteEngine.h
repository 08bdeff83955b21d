#pragma once

#include "ConnectionPool.h"
#include "StoreEngine.h"
#include "WalCheckpointer.h"

#include <atomic>
#include <memory>
#include <string>

namespace pinpost::store {

// The store in one SQLite file (WAL mode, so readers never wait for the writer), which users
// can open with the sqlite3 shell. Each thread at work holds a connection of its own.
class SqliteEngine final : public StoreEngine {
public:
    // Opens the file, creating it and its table when missing. Throws pinpost::Exception.
    explicit SqliteEngine(std::string path);
    ~SqliteEngine() override;

    void Merge(std::span<const PairTally> batch) override;
    std::vector<std::string> NamesAt(const std::string& address, std::size_t limit) override;
    std::vector<SeenName> SeenAt(const std::string& address, std::size_t limit) override;
    std::uint64_t CountAt(const std::string& address) override;
    std::uint64_t CountPairs() override;
    using StoreEngine::Query;
    void Query(const PairQuery& query, PairSink& sink) override;
    std::string PlanOf(const PairQuery& query) override;
    void Export(UnixSeconds since, const std::function<void(const PairRecord&)>& each) override;
    void NamesSince(UnixSeconds since,
                    const std::function<void(const std::string&)>& each) override;
    bool DeferIndexes() override;
    void BuildIndexes() override;

    struct Connection;

private:
    std::unique_ptr<Connection> Connect() const;
    static void AddNewColumns(Connection& connection);
    // One passive checkpoint, run by m_checkpointer's thread.
    void Checkpoint();

    std::string m_path;
    // The table and its indexes are made by the first connection only: a later one, opened
    // while an import has deferred the indexes, must not build them under it.
    mutable std::atomic<bool> m_schemaReady{false};
    mutable WalCheckpointer m_checkpointer;             // stopped before the connections close
    std::unique_ptr<Connection> m_checkpointConnection; // m_checkpointer's thread's alone
    ConnectionPool<Connection> m_pool;
};

} // namespace pinpost::store
