#include "SqliteEngine.h"

#include "Exception.h"

#include <array>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace pinpost::store {

namespace {

// first_seen, last_seen and times are the sightings; a pair never sighted (times 0) has its
// zone times there, so that it sorts by when it was last known. zone_first and zone_last are
// NULL for a pair never imported without a time. Stores made before the zone times and the name
// index get the columns added when opened; their rows read as sightings, as they were recorded.
constexpr const char* kTable = R"sql(
CREATE TABLE IF NOT EXISTS seen (
    address       TEXT    NOT NULL,
    name          TEXT    NOT NULL,
    first_seen    INTEGER NOT NULL,
    last_seen     INTEGER NOT NULL,
    times         INTEGER NOT NULL,
    zone_first    INTEGER,
    zone_last     INTEGER,
    name_reversed TEXT,
    PRIMARY KEY (address, name)
) WITHOUT ROWID;
)sql";
constexpr const char* kHasNameIndexColumn =
    "SELECT count(*) FROM pragma_table_info('seen') WHERE name = 'name_reversed'";
constexpr const char* kAddColumns = R"sql(
ALTER TABLE seen ADD COLUMN zone_first INTEGER;
ALTER TABLE seen ADD COLUMN zone_last INTEGER;
ALTER TABLE seen ADD COLUMN name_reversed TEXT;
UPDATE seen SET name_reversed = pinpost_reversed(name);
)sql";
// Each index holds every column its queries give (the key's address and name are in every index
// of a WITHOUT ROWID table), so that they read it alone: a page of a thousand names at an
// address or under a domain is then one range of the index, not a thousand lookups in the
// table. They replace seen_recent and seen_name, the narrower indexes of earlier stores.
constexpr const char* kIndexes = R"sql(
DROP INDEX IF EXISTS seen_recent;
CREATE INDEX IF NOT EXISTS seen_by_address
    ON seen (address, last_seen DESC, name, first_seen, times, zone_first, zone_last);
DROP INDEX IF EXISTS seen_name;
CREATE INDEX IF NOT EXISTS seen_by_name
    ON seen (name_reversed, last_seen DESC, address, first_seen, times, zone_first, zone_last);
)sql";
constexpr const char* kIsEmpty = "SELECT NOT EXISTS (SELECT 1 FROM seen)";
constexpr const char* kDropIndexes = R"sql(
DROP INDEX IF EXISTS seen_recent;
DROP INDEX IF EXISTS seen_by_address;
DROP INDEX IF EXISTS seen_by_name;
)sql";

// A sighting replaces the zone times that stood in for sightings; see Combine.
constexpr const char* kInsert =
    "INSERT INTO seen (address, name, first_seen, last_seen, times, zone_first, zone_last, "
    "name_reversed) VALUES ";
constexpr const char* kOnConflict = " ON CONFLICT (address, name) DO UPDATE SET "
                                    "first_seen = CASE WHEN (times = 0) = (excluded.times = 0) "
                                    "THEN min(first_seen, excluded.first_seen) "
                                    "WHEN times = 0 THEN excluded.first_seen ELSE first_seen END, "
                                    "last_seen = CASE WHEN (times = 0) = (excluded.times = 0) "
                                    "THEN max(last_seen, excluded.last_seen) "
                                    "WHEN times = 0 THEN excluded.last_seen ELSE last_seen END, "
                                    "times = times + excluded.times, "
                                    "zone_first = min(coalesce(zone_first, excluded.zone_first), "
                                    "coalesce(excluded.zone_first, zone_first)), "
                                    "zone_last = max(coalesce(zone_last, excluded.zone_last), "
                                    "coalesce(excluded.zone_last, zone_last))";
// The listings read the index by address alone.
constexpr const char* kNamesAt =
    "SELECT name FROM seen WHERE address = ?1 ORDER BY last_seen DESC, name LIMIT ?2";
constexpr const char* kSeenAt =
    "SELECT name, first_seen, last_seen, times FROM seen WHERE address = ?1 "
    "ORDER BY last_seen DESC, name LIMIT ?2";
constexpr const char* kCountAt = "SELECT count(*) FROM seen WHERE address = ?1";
constexpr const char* kCountPairs = "SELECT count(*) FROM seen";

// The queries of passive-DNS clients: ?1 the address, name or reversed domain, ?2 the limit, ?3
// the offset, ?4 the type (0 any, 1 A, 2 AAAA), ?5 the end of the domain's range.
#define PINPOST_PAIR_COLUMNS "address, name, first_seen, last_seen, times, zone_first, zone_last "
#define PINPOST_TYPE_FILTER "AND (?4 = 0 OR (instr(address, ':') > 0) = (?4 = 2)) "
constexpr const char* kByAddress = "SELECT " PINPOST_PAIR_COLUMNS "FROM seen WHERE address = ?1 "
                                   "ORDER BY last_seen DESC, name LIMIT ?2 OFFSET ?3";
constexpr const char* kByName =
    "SELECT " PINPOST_PAIR_COLUMNS "FROM seen WHERE name_reversed = ?1 " PINPOST_TYPE_FILTER
    "ORDER BY last_seen DESC, address LIMIT ?2 OFFSET ?3";
constexpr const char* kUnderDomain =
    "SELECT " PINPOST_PAIR_COLUMNS
    "FROM seen WHERE name_reversed > ?1 AND name_reversed < ?5 " PINPOST_TYPE_FILTER
    "ORDER BY name_reversed, last_seen DESC, address LIMIT ?2 OFFSET ?3";
constexpr const char* kExport =
    "SELECT " PINPOST_PAIR_COLUMNS "FROM seen WHERE last_seen >= ?1 OR zone_last >= ?1 "
    "ORDER BY address, name";
constexpr const char* kNamesSince =
    "SELECT DISTINCT name FROM seen WHERE last_seen >= ?1 OR zone_last >= ?1";
#undef PINPOST_PAIR_COLUMNS
#undef PINPOST_TYPE_FILTER

// A writer waits this long for another (pinpostd learning while an import runs, say).
constexpr int kBusyMilliseconds = 30000;
// Large merges (imports) get a bigger page cache: their sorted batches then touch pages that
// are still in memory.
constexpr std::size_t kLargeMerge = 1000;
constexpr const char* kImportCache = "PRAGMA cache_size = -65536"; // KiB

// Rows written by one statement: each statement run ends with work of its own (closing its
// cursors, freeing its record buffers), about as much as a row costs; several rows a statement
// share it.
constexpr std::size_t kRowsAStatement = 64;
constexpr int kColumnsARow = 8;

// The upsert of `rows` rows, their values numbered row after row.
std::string UpsertOf(std::size_t rows) {
    std::string sql = kInsert;
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ", (";
        for (int column = 1; column <= kColumnsARow; ++column) {
            sql += column == 1 ? "?" : ", ?";
            sql += std::to_string(row * kColumnsARow + static_cast<std::size_t>(column));
        }
        sql += ')';
    }
    return sql + kOnConflict;
}

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

} // namespace

struct SqliteEngine::Connection {
    std::string path;
    sqlite3* db = nullptr;
    Statement upsert, upsertMany, namesAt, seenAt, countAt, countPairs, byAddress, byName,
        underDomain;
    bool importCache = false;

    ~Connection() {
        upsert.reset();
        upsertMany.reset();
        namesAt.reset();
        seenAt.reset();
        countAt.reset();
        countPairs.reset();
        byAddress.reset();
        byName.reset();
        underDomain.reset();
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

namespace {

void ReversedFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const std::string reversed =
        ReversedName(std::string_view(text ? text : "", text ? sqlite3_value_bytes(values[0]) : 0));
    sqlite3_result_text(context, reversed.data(), static_cast<int>(reversed.size()),
                        SQLITE_TRANSIENT);
}

// Settings SQLite takes only before it starts: started already (by another user of the library
// in the process), it keeps its own.
// - SQLite counts the memory it holds, under a lock taken at every allocation and release, and
//   a row written makes several of each; nothing here reads the count.
// - A statement that writes several rows keeps the pages it changes in a journal of its own,
//   to undo it alone should it fail halfway; past 64 KiB that journal goes to a temporary file,
//   a system call a page. An upsert of kRowsAStatement rows changes a few hundred pages.
constexpr int kStatementJournalInMemory = 4 << 20; // bytes

void ConfigureLibrary() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kStatementJournalInMemory);
        return true;
    }();
    (void)configured;
}

bool HasNameIndexColumn(SqliteEngine::Connection& connection) {
    Statement query = connection.Prepare(kHasNameIndexColumn);
    const int rc = sqlite3_step(query.get());
    if (rc != SQLITE_ROW)
        connection.Fail("cannot be opened");
    return sqlite3_column_int(query.get(), 0) > 0;
}

// The store holds every name its user looked up: only its user may read it. SQLite gives the
// WAL and shared-memory files the database file's mode.
void CreatePrivately(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

// A store made before zone times and the name index: the columns are added, and the reversed
// names written, once, by whichever process opens it first.
void SqliteEngine::AddNewColumns(Connection& connection) {
    if (HasNameIndexColumn(connection))
        return;
    connection.Run("BEGIN IMMEDIATE", "cannot be opened");
    try {
        if (!HasNameIndexColumn(connection)) {
            sqlite3_create_function_v2(connection.db, "pinpost_reversed", 1,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       ReversedFunction, nullptr, nullptr, nullptr);
            connection.Run(kAddColumns, "cannot be opened");
        }
        connection.Run("COMMIT", "cannot be opened");
    } catch (...) {
        sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

SqliteEngine::SqliteEngine(std::string path)
    : m_path(std::move(path)), m_checkpointer([this] { Checkpoint(); }),
      m_pool([this] { return Connect(); }) {
    ConfigureLibrary();
    CreatePrivately(m_path);
    // The first connection makes the table, and stays in the pool for the first caller.
    auto first = m_pool.Take();
}

SqliteEngine::~SqliteEngine() {
    m_checkpointer.Stop();
}

void SqliteEngine::Checkpoint() {
    // A connection of its own, not one of the pool's: a pooled connection that the writer took
    // next would come with another page cache, cold, or emptied by the writes of the other.
    if (!m_checkpointConnection) {
        try {
            m_checkpointConnection = Connect();
        } catch (const Exception&) {
            return; // the next commit asks again; the last connection closed checkpoints the rest
        }
    }
    // Passive: it copies what no reader still needs, and never waits for the writer.
    sqlite3_wal_checkpoint_v2(m_checkpointConnection->db, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
}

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
    m_checkpointer.Watch(connection->db);
    if (!m_schemaReady) {
        connection->Run(kTable, "cannot be opened");
        AddNewColumns(*connection);
        connection->Run(kIndexes, "cannot be opened");
        m_schemaReady = true;
    }
    connection->upsert = connection->Prepare(UpsertOf(1).c_str());
    connection->upsertMany = connection->Prepare(UpsertOf(kRowsAStatement).c_str());
    connection->namesAt = connection->Prepare(kNamesAt);
    connection->seenAt = connection->Prepare(kSeenAt);
    connection->countAt = connection->Prepare(kCountAt);
    connection->countPairs = connection->Prepare(kCountPairs);
    connection->byAddress = connection->Prepare(kByAddress);
    connection->byName = connection->Prepare(kByName);
    connection->underDomain = connection->Prepare(kUnderDomain);
    return connection;
}

namespace {

// Binds a pair to the columns of one row of an upsert, from `first` + 1 on; `reversed` holds its
// reversed name until the statement has run.
void BindRow(sqlite3_stmt* upsert, int first, const PairTally& pair, std::string& reversed) {
    sqlite3_bind_text(upsert, first + 1, pair.address.data(), static_cast<int>(pair.address.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(upsert, first + 2, pair.name.data(), static_cast<int>(pair.name.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(upsert, first + 3, pair.timeFirst);
    sqlite3_bind_int64(upsert, first + 4, pair.timeLast);
    sqlite3_bind_int64(upsert, first + 5, pair.count);
    if (pair.zoneFirst && pair.zoneLast) {
        sqlite3_bind_int64(upsert, first + 6, *pair.zoneFirst);
        sqlite3_bind_int64(upsert, first + 7, *pair.zoneLast);
    } else {
        sqlite3_bind_null(upsert, first + 6);
        sqlite3_bind_null(upsert, first + 7);
    }
    reversed.assign(pair.name.rbegin(), pair.name.rend()); // ReversedName
    sqlite3_bind_text(upsert, first + 8, reversed.data(), static_cast<int>(reversed.size()),
                      SQLITE_STATIC);
}

} // namespace

void SqliteEngine::Merge(std::span<const PairTally> batch) {
    auto connection = m_pool.Take();
    if (batch.size() >= kLargeMerge && !connection->importCache) {
        connection->Run(kImportCache, "cannot be written");
        connection->importCache = true;
    }
    m_checkpointer.WaitIfLong();
    connection->Run("BEGIN IMMEDIATE", "cannot be written");
    try {
        // The reversed names of a statement's rows, bound until it has run.
        std::array<std::string, kRowsAStatement> reversed;
        std::size_t done = 0;
        while (done < batch.size()) {
            const std::size_t rows = batch.size() - done >= kRowsAStatement ? kRowsAStatement : 1;
            sqlite3_stmt* upsert =
                rows == kRowsAStatement ? connection->upsertMany.get() : connection->upsert.get();
            for (std::size_t row = 0; row < rows; ++row)
                BindRow(upsert, static_cast<int>(row) * kColumnsARow, batch[done + row],
                        reversed[row]);
            connection->Step(upsert, "cannot be written");
            done += rows;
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

namespace {

// Reads the row into `record`, whose strings keep their room from the row before.
void ReadRecord(sqlite3_stmt* query, PairRecord& record) {
    const auto text = [query](int column) {
        return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(query, column)),
                                static_cast<std::size_t>(sqlite3_column_bytes(query, column)));
    };
    record.address.assign(text(0));
    record.name.assign(text(1));
    record.timeFirst = sqlite3_column_int64(query, 2);
    record.timeLast = sqlite3_column_int64(query, 3);
    record.count = sqlite3_column_int64(query, 4);
    if (sqlite3_column_type(query, 5) != SQLITE_NULL &&
        sqlite3_column_type(query, 6) != SQLITE_NULL) {
        record.zoneFirst = sqlite3_column_int64(query, 5);
        record.zoneLast = sqlite3_column_int64(query, 6);
    } else {
        record.zoneFirst.reset();
        record.zoneLast.reset();
    }
}

sqlite3_stmt* StatementFor(SqliteEngine::Connection& connection, const PairQuery& query) {
    return query.by == PairQuery::By::Address ? connection.byAddress.get()
           : query.by == PairQuery::By::Name  ? connection.byName.get()
                                              : connection.underDomain.get();
}

// Binds a query's values to the statement that answers it; `key` and `upper` hold them for as
// long as the statement runs.
void BindQuery(sqlite3_stmt* statement, const PairQuery& query, std::string& key,
               std::string& upper) {
    key = query.by == PairQuery::By::Address ? query.value : ReversedName(query.value);
    if (query.by == PairQuery::By::UnderDomain) {
        upper = key + '/'; // the byte after '.'
        key += '.';
        sqlite3_bind_text(statement, 5, upper.data(), static_cast<int>(upper.size()),
                          SQLITE_STATIC);
    }
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(query.limit));
    sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(query.offset));
    if (query.by != PairQuery::By::Address) {
        sqlite3_bind_int(statement, 4,
                         query.type == RecordType::Any ? 0
                         : query.type == RecordType::A ? 1
                                                       : 2);
    }
}

} // namespace

void SqliteEngine::Query(const PairQuery& query, PairSink& sink) {
    auto connection = m_pool.Take();
    std::string key, upper;
    sqlite3_stmt* statement = StatementFor(*connection, query);
    BindQuery(statement, query, key, upper);
    // The statement is reset however the sink leaves.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> resetAfter(statement,
                                                                           sqlite3_reset);
    PairRecord record;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ReadRecord(statement, record);
        sink.Take(record);
    }
    if (rc != SQLITE_DONE)
        connection->Fail("cannot be read");
}

std::string SqliteEngine::PlanOf(const PairQuery& query) {
    auto connection = m_pool.Take();
    const Statement explain = connection->Prepare(
        (std::string("EXPLAIN QUERY PLAN ") + sqlite3_sql(StatementFor(*connection, query)))
            .c_str());
    // The plan may depend on the values, as it does when the query runs.
    std::string key, upper;
    BindQuery(explain.get(), query, key, upper);
    std::string plan;
    while (sqlite3_step(explain.get()) == SQLITE_ROW) {
        plan += reinterpret_cast<const char*>(sqlite3_column_text(explain.get(), 3));
        plan += '\n';
    }
    return plan;
}

void SqliteEngine::Export(UnixSeconds since, const std::function<void(const PairRecord&)>& each) {
    auto connection = m_pool.Take();
    const Statement query = connection->Prepare(kExport);
    sqlite3_bind_int64(query.get(), 1, since);
    PairRecord record;
    int rc;
    while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
        ReadRecord(query.get(), record);
        each(record);
    }
    if (rc != SQLITE_DONE)
        connection->Fail("cannot be read");
}

void SqliteEngine::NamesSince(UnixSeconds since,
                              const std::function<void(const std::string&)>& each) {
    auto connection = m_pool.Take();
    const Statement query = connection->Prepare(kNamesSince);
    sqlite3_bind_int64(query.get(), 1, since);
    int rc;
    while ((rc = sqlite3_step(query.get())) == SQLITE_ROW)
        each(NameIn(query.get()));
    if (rc != SQLITE_DONE)
        connection->Fail("cannot be read");
}

bool SqliteEngine::DeferIndexes() {
    auto connection = m_pool.Take();
    // The check and the drop in one transaction: no other writer adds a pair in between.
    connection->Run("BEGIN IMMEDIATE", "cannot be written");
    try {
        Statement isEmpty = connection->Prepare(kIsEmpty);
        if (sqlite3_step(isEmpty.get()) != SQLITE_ROW)
            connection->Fail("cannot be read");
        const bool empty = sqlite3_column_int(isEmpty.get(), 0) != 0;
        isEmpty.reset(); // a table being read cannot lose its indexes
        if (empty)
            connection->Run(kDropIndexes, "cannot be written");
        connection->Run("COMMIT", "cannot be written");
        return empty;
    } catch (...) {
        sqlite3_exec(connection->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteEngine::BuildIndexes() {
    auto connection = m_pool.Take();
    connection->Run(kIndexes, "cannot be written");
}

} // namespace pinpost::store
