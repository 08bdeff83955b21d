#include "PostgresEngine.h"

#include "Exception.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <endian.h>
#include <libpq-fe.h>

namespace pinpost::store {

namespace {

// Names compare byte by byte (COLLATE "C"), as in the SQLite file, whatever the database's locale.
// The columns as in the SQLite file (SqliteEngine.cpp says what they hold).
constexpr const char* kTable = R"sql(
CREATE TABLE IF NOT EXISTS seen (
    address       text COLLATE "C" NOT NULL,
    name          text COLLATE "C" NOT NULL,
    first_seen    bigint NOT NULL,
    last_seen     bigint NOT NULL,
    times         bigint NOT NULL,
    zone_first    bigint,
    zone_last     bigint,
    name_reversed text COLLATE "C",
    PRIMARY KEY (address, name)
);
)sql";
constexpr const char* kHasNameIndexColumn =
    "SELECT count(*) FROM information_schema.columns "
    "WHERE table_name = 'seen' AND column_name = 'name_reversed' "
    "AND table_schema = current_schema()";
// A store made before zone times and the name index; safe to run twice at once.
constexpr const char* kAddColumns = R"sql(
BEGIN;
ALTER TABLE seen ADD COLUMN IF NOT EXISTS zone_first bigint;
ALTER TABLE seen ADD COLUMN IF NOT EXISTS zone_last bigint;
ALTER TABLE seen ADD COLUMN IF NOT EXISTS name_reversed text COLLATE "C";
UPDATE seen SET name_reversed = reverse(name) WHERE name_reversed IS NULL;
COMMIT;
)sql";
// Each index holds every column its queries give (the name by name as reverse(name_reversed)),
// so that they may read it alone. They replace seen_recent and seen_name, the narrower indexes
// of earlier stores.
constexpr const char* kIndexes = R"sql(
DROP INDEX IF EXISTS seen_recent;
CREATE INDEX IF NOT EXISTS seen_by_address ON seen (address, last_seen DESC, name)
    INCLUDE (first_seen, times, zone_first, zone_last);
DROP INDEX IF EXISTS seen_name;
CREATE INDEX IF NOT EXISTS seen_by_name ON seen (name_reversed, last_seen DESC, address)
    INCLUDE (first_seen, times, zone_first, zone_last);
)sql";
// The check and the drop under a lock that keeps other writers out until the commit.
constexpr const char* kDeferIndexes = R"sql(
BEGIN;
LOCK TABLE seen IN SHARE ROW EXCLUSIVE MODE;
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM seen) THEN
        DROP INDEX IF EXISTS seen_recent;
        DROP INDEX IF EXISTS seen_by_address;
        DROP INDEX IF EXISTS seen_by_name;
    END IF;
END $$;
COMMIT;
)sql";
constexpr const char* kHasIndexes =
    "SELECT count(*) FROM pg_indexes WHERE tablename = 'seen' AND schemaname = current_schema() "
    "AND indexname IN ('seen_recent', 'seen_by_address', 'seen_by_name')";

// Where a batch is copied before it is merged; one a connection, made on its first merge.
constexpr const char* kIncoming = R"sql(
CREATE TEMPORARY TABLE incoming (
    address    text COLLATE "C" NOT NULL,
    name       text COLLATE "C" NOT NULL,
    first_seen bigint NOT NULL,
    last_seen  bigint NOT NULL,
    times      bigint NOT NULL,
    zone_first bigint,
    zone_last  bigint
) ON COMMIT DELETE ROWS;
)sql";

// A sighting replaces the zone times that stood in for sightings; see Combine.
constexpr const char* kMergeIncoming =
    "INSERT INTO seen SELECT address, name, first_seen, last_seen, times, zone_first, zone_last, "
    "reverse(name) FROM incoming "
    "ON CONFLICT (address, name) DO UPDATE SET "
    "first_seen = CASE WHEN (seen.times = 0) = (EXCLUDED.times = 0) "
    "THEN LEAST(seen.first_seen, EXCLUDED.first_seen) "
    "WHEN seen.times = 0 THEN EXCLUDED.first_seen ELSE seen.first_seen END, "
    "last_seen = CASE WHEN (seen.times = 0) = (EXCLUDED.times = 0) "
    "THEN GREATEST(seen.last_seen, EXCLUDED.last_seen) "
    "WHEN seen.times = 0 THEN EXCLUDED.last_seen ELSE seen.last_seen END, "
    "times = seen.times + EXCLUDED.times, "
    "zone_first = LEAST(seen.zone_first, EXCLUDED.zone_first), "
    "zone_last = GREATEST(seen.zone_last, EXCLUDED.zone_last)";

// The queries of passive-DNS clients: $1 the address, name or reversed domain, $2 the limit, $3
// the offset, $4 the type (0 any, 1 A, 2 AAAA), $5 the end of the domain's range. Each gives
// only the columns the client cannot know: by address not the address, which is $1 byte for
// byte (COLLATE "C" compares bytes); by name not the name; under a domain the name written
// backwards, as the index holds it, turned round by the client (names are printable ASCII, so
// bytes and characters are one).
#define PINPOST_PAIR_COLUMNS "address, name, first_seen, last_seen, times, zone_first, zone_last "
#define PINPOST_TIME_COLUMNS "first_seen, last_seen, times, zone_first, zone_last "
#define PINPOST_TYPE_FILTER "AND ($4::int = 0 OR (strpos(address, ':') > 0) = ($4::int = 2)) "
constexpr const char* kByAddress =
    "SELECT name, " PINPOST_TIME_COLUMNS "FROM seen WHERE address = $1 "
    "ORDER BY last_seen DESC, name LIMIT $2 OFFSET $3";
constexpr const char* kByName = "SELECT address, " PINPOST_TIME_COLUMNS
                                "FROM seen WHERE name_reversed = $1 " PINPOST_TYPE_FILTER
                                "ORDER BY last_seen DESC, address LIMIT $2 OFFSET $3";
constexpr const char* kUnderDomain =
    "SELECT address, name_reversed, " PINPOST_TIME_COLUMNS
    "FROM seen WHERE name_reversed > $1 AND name_reversed < $5 " PINPOST_TYPE_FILTER
    "ORDER BY name_reversed, last_seen DESC, address LIMIT $2 OFFSET $3";
constexpr const char* kExport =
    "SELECT " PINPOST_PAIR_COLUMNS "FROM seen WHERE last_seen >= $1 OR zone_last >= $1 "
    "ORDER BY address, name";
constexpr const char* kNamesSince =
    "SELECT DISTINCT name FROM seen WHERE last_seen >= $1 OR zone_last >= $1";
#undef PINPOST_PAIR_COLUMNS
#undef PINPOST_TIME_COLUMNS
#undef PINPOST_TYPE_FILTER

struct ResultCloser {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

void IgnoreNotice(void*, const char*) {}

// Replaces every `secret` in double quotes, as PostgreSQL quotes names, by `shown`.
void HideQuoted(std::string& text, const char* secret, std::string_view shown) {
    if (!secret || !*secret)
        return;
    const std::string quoted = "\"" + std::string(secret) + "\"";
    for (std::size_t at = 0; (at = text.find(quoted, at)) != std::string::npos; at += shown.size())
        text.replace(at, quoted.size(), shown);
}

// Writes one COPY text-format field: backslash is the format's escape; folded names and
// addresses hold no tab, newline or other control byte.
void AppendCopyField(std::string& out, const std::string& value) {
    for (const char c : value) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
}

} // namespace

struct PostgresEngine::Connection {
    PGconn* conn = nullptr;
    std::string description;
    bool hasIncoming = false;

    ~Connection() { PQfinish(conn); }

    [[noreturn]] void Fail(std::string_view what) const {
        std::string reason = conn ? PQerrorMessage(conn) : "out of memory";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        // The server names the user in some messages ("role \"alice\" does not exist").
        if (conn) {
            HideQuoted(reason, PQuser(conn), "(the user)");
            HideQuoted(reason, PQpass(conn), "(the password)");
        }
        throw Exception("the passive-DNS store (" + description + ") " + std::string(what) + ": " +
                        reason);
    }

    Result Expect(PGresult* raw, ExecStatusType wanted, std::string_view what) const {
        Result result(raw);
        if (!result || PQresultStatus(result.get()) != wanted)
            Fail(what);
        return result;
    }

    void Run(const char* sql, std::string_view what) const {
        Expect(PQexec(conn, sql), PGRES_COMMAND_OK, what);
    }

    void Prepare(const char* name, const char* sql) const {
        Expect(PQprepare(conn, name, sql, 0, nullptr), PGRES_COMMAND_OK, "cannot be read");
    }

    Result Query(const char* statement, std::initializer_list<const char*> values) const {
        return Expect(PQexecPrepared(conn, statement, static_cast<int>(values.size()),
                                     values.begin(), nullptr, nullptr, 0),
                      PGRES_TUPLES_OK, "cannot be read");
    }
};

namespace {

std::int64_t IntegerIn(const Result& result, int row, int column) {
    std::int64_t value = 0;
    const char* text = PQgetvalue(result.get(), row, column);
    std::from_chars(text, text + PQgetlength(result.get(), row, column), value);
    return value;
}

std::string TextIn(const Result& result, int row, int column) {
    return std::string(PQgetvalue(result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
}

std::uint64_t CountIn(const Result& result) {
    return static_cast<std::uint64_t>(IntegerIn(result, 0, 0));
}

std::string Describe(std::string_view database, std::string_view host, std::string_view port) {
    return "PostgreSQL database " + std::string(database) + " on " + std::string(host) + ":" +
           std::string(port);
}

// What libpq uses, once it has read the URI and its defaults: without a host in the URI, that
// is PGHOST or else the socket folder it was built with, not localhost; the port PGPORT's or
// else 5432. Empty where libpq has nothing to say (it ran out of memory).
std::string DescribeConnection(const PGconn* conn) {
    const char* database = conn ? PQdb(conn) : nullptr;
    const char* host = conn ? PQhost(conn) : nullptr;
    const char* port = conn ? PQport(conn) : nullptr;
    if (!database || !host || !port || !*host || !*port)
        return {};
    return Describe(database, host, port);
}

// "PostgreSQL database D on H:P" for a URI that libpq reads and that holds no password. libpq's
// own message for a URI it cannot read quotes the URI, user and password included, so it is
// not passed on.
std::string DescribeUri(const std::string& uri) {
    // Before any connection is made: libpq's defaults, as far as they are known here.
    const char* hostVariable = std::getenv("PGHOST");
    const char* portVariable = std::getenv("PGPORT");
    std::string database = "?";
    std::string host = hostVariable && *hostVariable ? hostVariable : "the default socket";
    std::string port = portVariable && *portVariable ? portVariable : "5432";
    bool hasPassword = false;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    PQfreemem(error);
    if (!options)
        throw Exception("the passive-DNS store cannot be opened: the connection string could not "
                        "be read (its form is postgresql://user@host:port/database)");
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val)
            continue;
        const std::string_view keyword = option->keyword;
        if (keyword == "dbname")
            database = option->val;
        else if (keyword == "host")
            host = option->val;
        else if (keyword == "port")
            port = option->val;
        else if (keyword == "password")
            hasPassword = *option->val != '\0';
    }
    PQconninfoFree(options);
    std::string description = Describe(database, host, port);
    if (hasPassword)
        throw Exception("the passive-DNS store (" + description +
                        ") cannot be opened: a password in the connection string can be read by "
                        "every user of this machine; give it in ~/.pgpass or PGPASSWORD instead");
    return description;
}

} // namespace

PostgresEngine::PostgresEngine(std::string uri)
    : m_uri(std::move(uri)), m_description(DescribeUri(m_uri)),
      m_pool([this] { return Connect(); }) {
    auto first = m_pool.Take();
    m_description = first->description;
}

PostgresEngine::~PostgresEngine() = default;

std::unique_ptr<PostgresEngine::Connection> PostgresEngine::Connect() const {
    auto connection = std::make_unique<Connection>();
    connection->description = m_description;
    connection->conn = PQconnectdb(m_uri.c_str());
    // Also when it failed, so that the message names the socket or host libpq tried.
    if (std::string used = DescribeConnection(connection->conn); !used.empty())
        connection->description = std::move(used);
    if (!connection->conn || PQstatus(connection->conn) != CONNECTION_OK)
        connection->Fail("cannot be opened");
    // "relation already exists, skipping" and the like are not for pinpostd's users.
    PQsetNoticeProcessor(connection->conn, IgnoreNotice, nullptr);
    if (!m_schemaReady) {
        connection->Run(kTable, "cannot be opened");
        const Result has = connection->Expect(PQexec(connection->conn, kHasNameIndexColumn),
                                              PGRES_TUPLES_OK, "cannot be opened");
        if (CountIn(has) == 0)
            connection->Run(kAddColumns, "cannot be opened");
        connection->Run(kIndexes, "cannot be opened");
        m_schemaReady = true;
    }
    // The listings read the index by address alone.
    connection->Prepare("names_at", "SELECT name FROM seen WHERE address = $1 "
                                    "ORDER BY last_seen DESC, name LIMIT $2");
    connection->Prepare("seen_at", "SELECT name, first_seen, last_seen, times FROM seen "
                                   "WHERE address = $1 ORDER BY last_seen DESC, name LIMIT $2");
    connection->Prepare("count_at", "SELECT count(*) FROM seen WHERE address = $1");
    connection->Prepare("count_pairs", "SELECT count(*) FROM seen");
    connection->Prepare("by_address", kByAddress);
    connection->Prepare("by_name", kByName);
    connection->Prepare("under_domain", kUnderDomain);
    // One plan a statement, made once, rather than one a call. Each statement's condition and
    // order are those of one index, whatever the values, so that a plan for its values is the
    // same plan made again: for the names under a domain, that planning was over a third of the
    // server's time for a query of sixty records, and near a tenth for a thousand.
    // PostgreSQL would keep planning each call, as its estimate for a plan of any value is
    // higher than for the values it sees. EachRowSince's rows are planned for their value.
    connection->Run("SET plan_cache_mode = force_generic_plan", "cannot be opened");
    return connection;
}

void PostgresEngine::Merge(std::span<const PairTally> batch) {
    auto connection = m_pool.Take();
    const char* kWrite = "cannot be written";
    if (!connection->hasIncoming) {
        connection->Run(kIncoming, kWrite);
        connection->hasIncoming = true;
    }
    connection->Run("BEGIN", kWrite);
    connection->Expect(PQexec(connection->conn, "COPY incoming FROM STDIN"), PGRES_COPY_IN, kWrite);
    std::string rows;
    for (const PairTally& pair : batch) {
        AppendCopyField(rows, pair.address);
        rows += '\t';
        AppendCopyField(rows, pair.name);
        rows += '\t' + std::to_string(pair.timeFirst) + '\t' + std::to_string(pair.timeLast) +
                '\t' + std::to_string(pair.count);
        if (pair.zoneFirst && pair.zoneLast)
            rows += '\t' + std::to_string(*pair.zoneFirst) + '\t' + std::to_string(*pair.zoneLast);
        else
            rows += "\t\\N\t\\N"; // NULL in COPY's text format
        rows += '\n';
        if (rows.size() >= (1 << 16) || &pair == &batch.back()) {
            if (PQputCopyData(connection->conn, rows.data(), static_cast<int>(rows.size())) != 1)
                connection->Fail(kWrite);
            rows.clear();
        }
    }
    if (PQputCopyEnd(connection->conn, nullptr) != 1)
        connection->Fail(kWrite);
    connection->Expect(PQgetResult(connection->conn), PGRES_COMMAND_OK, kWrite);
    // The end of the COPY is followed by a null result.
    Result(PQgetResult(connection->conn));
    connection->Run(kMergeIncoming, kWrite);
    connection->Run("COMMIT", kWrite);
}

std::vector<std::string> PostgresEngine::NamesAt(const std::string& address, std::size_t limit) {
    auto connection = m_pool.Take();
    const std::string limitText = std::to_string(limit);
    const Result result = connection->Query("names_at", {address.c_str(), limitText.c_str()});
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row)
        names.push_back(TextIn(result, row, 0));
    return names;
}

std::vector<SeenName> PostgresEngine::SeenAt(const std::string& address, std::size_t limit) {
    auto connection = m_pool.Take();
    const std::string limitText = std::to_string(limit);
    const Result result = connection->Query("seen_at", {address.c_str(), limitText.c_str()});
    std::vector<SeenName> seen;
    seen.reserve(static_cast<std::size_t>(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        seen.push_back({TextIn(result, row, 0), IntegerIn(result, row, 1),
                        IntegerIn(result, row, 2), IntegerIn(result, row, 3)});
    }
    return seen;
}

std::uint64_t PostgresEngine::CountAt(const std::string& address) {
    auto connection = m_pool.Take();
    return CountIn(connection->Query("count_at", {address.c_str()}));
}

std::uint64_t PostgresEngine::CountPairs() {
    auto connection = m_pool.Take();
    return CountIn(connection->Query("count_pairs", {}));
}

namespace {

PairRecord RecordIn(PGresult* result, int row) {
    const auto text = [&](int column) {
        return std::string(PQgetvalue(result, row, column),
                           static_cast<std::size_t>(PQgetlength(result, row, column)));
    };
    const auto integer = [&](int column) {
        std::int64_t value = 0;
        const char* digits = PQgetvalue(result, row, column);
        std::from_chars(digits, digits + PQgetlength(result, row, column), value);
        return value;
    };
    PairRecord record;
    record.address = text(0);
    record.name = text(1);
    record.timeFirst = integer(2);
    record.timeLast = integer(3);
    record.count = integer(4);
    if (!PQgetisnull(result, row, 5) && !PQgetisnull(result, row, 6)) {
        record.zoneFirst = integer(5);
        record.zoneLast = integer(6);
    }
    return record;
}

// A bigint of a binary result: eight bytes, most significant first (0 for any other length).
std::int64_t BinaryInteger(const PGresult* result, int row, int column) {
    std::uint64_t bigEndian = 0;
    if (PQgetlength(result, row, column) != sizeof bigEndian)
        return 0;
    std::memcpy(&bigEndian, PQgetvalue(result, row, column), sizeof bigEndian);
    return static_cast<std::int64_t>(be64toh(bigEndian));
}

// The prepared statement that answers a query, and its values as text.
struct BoundQuery {
    const char* statement;
    std::vector<std::string> values;
};

BoundQuery Bind(const PairQuery& query) {
    if (query.by == PairQuery::By::Address)
        return {"by_address",
                {query.value, std::to_string(query.limit), std::to_string(query.offset)}};
    const std::string type = query.type == RecordType::Any ? "0"
                             : query.type == RecordType::A ? "1"
                                                           : "2";
    std::string key = ReversedName(query.value);
    if (query.by == PairQuery::By::Name)
        return {"by_name", {key, std::to_string(query.limit), std::to_string(query.offset), type}};
    return {
        "under_domain",
        {key + '.', std::to_string(query.limit), std::to_string(query.offset), type, key + '/'}};
}

// Hands the records of a query's binary result to `sink`, whose columns are those of kByAddress,
// kByName or kUnderDomain: the one or two text columns, then the times. One record serves every
// row, its strings keeping their room.
void GiveRecords(const PGresult* result, const PairQuery& query, PairSink& sink) {
    const int rows = PQntuples(result);
    const int times = query.by == PairQuery::By::UnderDomain ? 2 : 1;
    sink.Expect(static_cast<std::size_t>(rows));
    PairRecord record;
    if (query.by == PairQuery::By::Address)
        record.address = query.value;
    else if (query.by == PairQuery::By::Name)
        record.name = query.value;
    for (int row = 0; row < rows; ++row) {
        const auto text = [&](int column) {
            return std::string_view(PQgetvalue(result, row, column),
                                    static_cast<std::size_t>(PQgetlength(result, row, column)));
        };
        switch (query.by) {
        case PairQuery::By::Address:
            record.name.assign(text(0));
            break;
        case PairQuery::By::Name:
            record.address.assign(text(0));
            break;
        case PairQuery::By::UnderDomain: {
            record.address.assign(text(0));
            // Not assign(rbegin, rend), which builds a temporary string first.
            const std::string_view reversed = text(1);
            record.name.resize(reversed.size());
            std::reverse_copy(reversed.begin(), reversed.end(), record.name.begin());
            break;
        }
        }
        record.timeFirst = BinaryInteger(result, row, times);
        record.timeLast = BinaryInteger(result, row, times + 1);
        record.count = BinaryInteger(result, row, times + 2);
        if (!PQgetisnull(result, row, times + 3) && !PQgetisnull(result, row, times + 4)) {
            record.zoneFirst = BinaryInteger(result, row, times + 3);
            record.zoneLast = BinaryInteger(result, row, times + 4);
        } else {
            record.zoneFirst.reset();
            record.zoneLast.reset();
        }
        sink.Take(record);
    }
}

} // namespace

void PostgresEngine::Query(const PairQuery& query, PairSink& sink) {
    const BoundQuery bound = Bind(query);
    std::vector<const char*> values;
    for (const std::string& value : bound.values)
        values.push_back(value.c_str());
    Result result;
    {
        // The connection goes back to the pool before the records are written out: the result
        // stands alone.
        auto connection = m_pool.Take();
        // Binary results: the numbers come as eight bytes each, neither written out as digits by
        // the server nor read back here.
        result = connection->Expect(PQexecPrepared(connection->conn, bound.statement,
                                                   static_cast<int>(values.size()), values.data(),
                                                   nullptr, nullptr, 1),
                                    PGRES_TUPLES_OK, "cannot be read");
    }
    GiveRecords(result.get(), query, sink);
}

std::string PostgresEngine::PlanOf(const PairQuery& query) {
    auto connection = m_pool.Take();
    const BoundQuery bound = Bind(query);
    std::string sql = std::string("EXPLAIN EXECUTE ") + bound.statement + "(";
    for (const std::string& value : bound.values) {
        char* literal = PQescapeLiteral(connection->conn, value.data(), value.size());
        if (!literal)
            connection->Fail("cannot be read");
        sql += (&value == &bound.values.front() ? "" : ", ") + std::string(literal);
        PQfreemem(literal);
    }
    sql += ")";
    const Result result = connection->Expect(PQexec(connection->conn, sql.c_str()), PGRES_TUPLES_OK,
                                             "cannot be read");
    std::string plan;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        plan += TextIn(result, row, 0) + "\n";
    return plan;
}

namespace {

// The rows of a query of `since` ($1 in `sql`), one at a time, so that memory stays bounded
// however many rows there are. Their plan depends on `since`, the whole table or its recent
// rows, which no index serves: a full scan sorted, or the rows read in the order of an index.
// So `since` is written into the statement, a number as its digits, and planned with it; as a
// parameter it would get the connection's one plan for every value (see Connect).
void EachRowSince(PostgresEngine::Connection& connection, std::string_view sql, UnixSeconds since,
                  const std::function<void(PGresult*)>& each) {
    const std::string sinceText = std::to_string(since);
    std::string statement;
    for (std::size_t at = 0;;) {
        const std::size_t parameter = sql.find("$1", at);
        statement += sql.substr(at, parameter - at);
        if (parameter == std::string_view::npos)
            break;
        statement += sinceText;
        at = parameter + 2;
    }
    if (PQsendQueryParams(connection.conn, statement.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                          0) != 1 ||
        PQsetSingleRowMode(connection.conn) != 1)
        connection.Fail("cannot be read");
    for (;;) {
        Result result(PQgetResult(connection.conn));
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_SINGLE_TUPLE)
            each(result.get());
        else if (status != PGRES_TUPLES_OK)
            connection.Fail("cannot be read");
    }
}

} // namespace

void PostgresEngine::Export(UnixSeconds since, const std::function<void(const PairRecord&)>& each) {
    auto connection = m_pool.Take();
    EachRowSince(*connection, kExport, since, [&](PGresult* row) { each(RecordIn(row, 0)); });
}

void PostgresEngine::NamesSince(UnixSeconds since,
                                const std::function<void(const std::string&)>& each) {
    auto connection = m_pool.Take();
    EachRowSince(*connection, kNamesSince, since, [&](PGresult* row) {
        each(std::string(PQgetvalue(row, 0, 0), static_cast<std::size_t>(PQgetlength(row, 0, 0))));
    });
}

bool PostgresEngine::DeferIndexes() {
    auto connection = m_pool.Take();
    connection->Run(kDeferIndexes, "cannot be written");
    const Result has = connection->Expect(PQexec(connection->conn, kHasIndexes), PGRES_TUPLES_OK,
                                          "cannot be read");
    return CountIn(has) == 0;
}

void PostgresEngine::BuildIndexes() {
    auto connection = m_pool.Take();
    connection->Run(kIndexes, "cannot be written");
    // After a bulk load, as PostgreSQL advises: the planner learns the table's size, and the
    // pages marked all-visible let the queries by name read the index alone.
    connection->Run("VACUUM (ANALYZE) seen", "cannot be written");
}

} // namespace pinpost::store
