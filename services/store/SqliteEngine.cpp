#include "SqliteEngine.h"

#include "Exception.h"

#include <sqlite3.h>

namespace pinpost::store {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS seen (
    address    TEXT    NOT NULL,
    name       TEXT    NOT NULL,
    first_seen INTEGER NOT NULL,
    last_seen  INTEGER NOT NULL,
    times      INTEGER NOT NULL,
    PRIMARY KEY (address, name)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS seen_recent ON seen (address, last_seen DESC, name);
)sql";

constexpr const char* kUpsert =
    "INSERT INTO seen (address, name, first_seen, last_seen, times) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (address, name) DO UPDATE SET "
    "first_seen = min(first_seen, excluded.first_seen), "
    "last_seen = max(last_seen, excluded.last_seen), times = times + excluded.times";
// The listing reads the index alone; the tallies need the table too.
constexpr const char* kNamesAt =
    "SELECT name FROM seen WHERE address = ?1 ORDER BY last_seen DESC, name LIMIT ?2";
constexpr const char* kSeenAt =
    "SELECT name, first_seen, last_seen, times FROM seen WHERE address = ?1 "
    "ORDER BY last_seen DESC, name LIMIT ?2";
constexpr const char* kCountAt = "SELECT count(*) FROM seen WHERE address = ?1";
constexpr const char* kCountPairs = "SELECT count(*) FROM seen";

// A writer waits this long for another (pinpostd learning while an import runs, say).
constexpr int kBusyMilliseconds = 30000;
// Large merges (imports) get a bigger page cache: their sorted batches then touch pages that
// are still in memory.
constexpr std::size_t kLargeMerge = 1000;
constexpr const char* kImportCache = "PRAGMA cache_size = -65536"; // KiB

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

} // namespace

struct SqliteEngine::Connection {
    std::string path;
    sqlite3* db = nullptr;
    Statement upsert, namesAt, seenAt, countAt, countPairs;
    bool importCache = false;

    ~Connection() {
        upsert.reset();
        namesAt.reset();
        seenAt.reset();
        countAt.reset();
        countPairs.reset();
        sqlite3_close_v2(db);
    }

    [[noreturn]] void Fail(std::string_view what) const {
        throw Exception("the passive-DNS store " + path + " " + std::string(what) + ": " +
                        (db ? sqlite3_errmsg(db) : "out of memory"));
    }

    void Run(const char* sql, std::string_view what) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(what);
    }

    Statement Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
            SQLITE_OK)
            Fail("cannot be read");
        return Statement(statement);
    }

    void Step(sqlite3_stmt* statement, std::string_view what) {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            Fail(what);
    }
};

SqliteEngine::SqliteEngine(std::string path)
    : m_path(std::move(path)), m_pool([this] { return Connect(); }) {
    // The first connection makes the table, and stays in the pool for the first caller.
    auto first = m_pool.Take();
}

SqliteEngine::~SqliteEngine() = default;

std::unique_ptr<SqliteEngine::Connection> SqliteEngine::Connect() const {
    auto connection = std::make_unique<Connection>();
    connection->path = m_path;
    const int rc = sqlite3_open_v2(m_path.c_str(), &connection->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                   nullptr);
    if (rc != SQLITE_OK)
        connection->Fail("cannot be opened");
    sqlite3_busy_timeout(connection->db, kBusyMilliseconds);
    connection->Run("PRAGMA journal_mode = WAL", "cannot be opened");
    // A crash may lose the last transactions but never leaves the file inconsistent.
    connection->Run("PRAGMA synchronous = NORMAL", "cannot be opened");
    connection->Run(kSchema, "cannot be opened");
    connection->upsert = connection->Prepare(kUpsert);
    connection->namesAt = connection->Prepare(kNamesAt);
    connection->seenAt = connection->Prepare(kSeenAt);
    connection->countAt = connection->Prepare(kCountAt);
    connection->countPairs = connection->Prepare(kCountPairs);
    return connection;
}

void SqliteEngine::Merge(std::span<const PairTally> batch) {
    auto connection = m_pool.Take();
    if (batch.size() >= kLargeMerge && !connection->importCache) {
        connection->Run(kImportCache, "cannot be written");
        connection->importCache = true;
    }
    connection->Run("BEGIN IMMEDIATE", "cannot be written");
    try {
        sqlite3_stmt* upsert = connection->upsert.get();
        for (const PairTally& pair : batch) {
            sqlite3_bind_text(upsert, 1, pair.address.data(), static_cast<int>(pair.address.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(upsert, 2, pair.name.data(), static_cast<int>(pair.name.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(upsert, 3, pair.firstSeen);
            sqlite3_bind_int64(upsert, 4, pair.lastSeen);
            sqlite3_bind_int64(upsert, 5, pair.times);
            connection->Step(upsert, "cannot be written");
        }
        connection->Run("COMMIT", "cannot be written");
    } catch (...) {
        sqlite3_exec(connection->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

namespace {

// The rows of a listing query, `read` turning each into an entry.
template <class Entry, class Read>
std::vector<Entry> ListAt(SqliteEngine::Connection& connection, sqlite3_stmt* query,
                          const std::string& address, std::size_t limit, Read read) {
    sqlite3_bind_text(query, 1, address.data(), static_cast<int>(address.size()), SQLITE_STATIC);
    sqlite3_bind_int64(query, 2, static_cast<sqlite3_int64>(limit));
    std::vector<Entry> entries;
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW)
        entries.push_back(read(query));
    sqlite3_reset(query);
    if (rc != SQLITE_DONE)
        connection.Fail("cannot be read");
    return entries;
}

std::string NameIn(sqlite3_stmt* query) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(query, 0)));
}

} // namespace

std::vector<std::string> SqliteEngine::NamesAt(const std::string& address, std::size_t limit) {
    auto connection = m_pool.Take();
    return ListAt<std::string>(*connection, connection->namesAt.get(), address, limit, NameIn);
}

std::vector<SeenName> SqliteEngine::SeenAt(const std::string& address, std::size_t limit) {
    auto connection = m_pool.Take();
    return ListAt<SeenName>(
        *connection, connection->seenAt.get(), address, limit, [](sqlite3_stmt* query) {
            return SeenName{NameIn(query), sqlite3_column_int64(query, 1),
                            sqlite3_column_int64(query, 2), sqlite3_column_int64(query, 3)};
        });
}

namespace {

std::uint64_t CountOf(SqliteEngine::Connection& connection, sqlite3_stmt* query) {
    const int rc = sqlite3_step(query);
    const sqlite3_int64 count = rc == SQLITE_ROW ? sqlite3_column_int64(query, 0) : 0;
    sqlite3_reset(query);
    if (rc != SQLITE_ROW)
        connection.Fail("cannot be read");
    return static_cast<std::uint64_t>(count);
}

} // namespace

std::uint64_t SqliteEngine::CountAt(const std::string& address) {
    auto connection = m_pool.Take();
    sqlite3_stmt* query = connection->countAt.get();
    sqlite3_bind_text(query, 1, address.data(), static_cast<int>(address.size()), SQLITE_STATIC);
    return CountOf(*connection, query);
}

std::uint64_t SqliteEngine::CountPairs() {
    auto connection = m_pool.Take();
    return CountOf(*connection, connection->countPairs.get());
}

} // namespace pinpost::store
