#pragma once

#include "ConnectionPool.h"
#include "StoreEngine.h"

#include <atomic>
#include <memory>
#include <string>

namespace pinpost::store {

// The store in a PostgreSQL database, for data that outgrows one machine: the same table and
// behaviour as the SQLite file. Each thread at work holds a connection of its own.
class PostgresEngine final : public StoreEngine {
public:
    // `uri`: a libpq connection URI. A password is best left to ~/.pgpass or PGPASSWORD, since
    // a command line can be read by every user of the machine. Throws pinpost::Exception.
    explicit PostgresEngine(std::string uri);
    ~PostgresEngine() override;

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

    // "PostgreSQL database D on H:P", without user or password: the host or socket folder and
    // the port libpq connects to, its defaults included.
    const std::string& Description() const { return m_description; }

    struct Connection;

private:
    std::unique_ptr<Connection> Connect() const;

    std::string m_uri;
    std::string m_description;
    // The table is made by the first connection; the others only use it.
    mutable std::atomic<bool> m_schemaReady{false};
    ConnectionPool<Connection> m_pool;
};

} // namespace pinpost::store
