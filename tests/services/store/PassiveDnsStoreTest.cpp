// The passive-DNS store's behaviour, one table of cases run against each back end: a SQLite file
// and a PostgreSQL database of a throwaway cluster.

#include "PassiveDnsStore.h"

#include "ChildProcess.h"
#include "Exception.h"
#include "LocalPostgres.h"
#include "StoreImport.h"
#include "TestFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace pinpost::store {
namespace {

using testsupport::LocalPostgres;

std::vector<std::string> Names(const std::vector<SeenName>& seen) {
    std::vector<std::string> names;
    for (const SeenName& one : seen)
        names.push_back(one.name);
    return names;
}

class NoListener final : public ImportListener {
public:
    void BadLine(std::uint64_t, std::string_view line, std::string_view why) override {
        ADD_FAILURE() << "bad line " << line << ": " << why;
    }
    void Progress(std::uint64_t, std::uint64_t, const ImportCounts&) override {}
};

enum class BackEnd { Sqlite, Postgres };

class StoreBackEnd : public ::testing::TestWithParam<BackEnd> {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<testsupport::TestFolder>("pinpost-store-test");
    }
    static void TearDownTestSuite() {
        postgres.reset();
        folder.reset();
    }

    void SetUp() override {
        if (GetParam() == BackEnd::Sqlite) {
            location = folder->Path(std::to_string(++files) + ".sqlite");
        } else {
            if (!postgres) {
                std::string whyNot;
                postgres = LocalPostgres::Start(whyNot);
                ASSERT_TRUE(postgres) << whyNot;
            }
            location = postgres->CreateDatabase();
            ASSERT_FALSE(location.empty()) << "createdb failed";
        }
        store = PassiveDnsStore::Open(location);
    }

    // Runs SQL on the store's database as its own shell would, beside pinpostd; the values of
    // what it selects, one a line.
    std::string RunSql(const std::string& sql) {
        std::string values;
        if (GetParam() == BackEnd::Sqlite) {
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
            const auto collect = [](void* into, int columns, char** row, char**) {
                for (int i = 0; i < columns; ++i)
                    *static_cast<std::string*>(into) += std::string(row[i] ? row[i] : "") + "\n";
                return 0;
            };
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &values, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            sqlite3_close(db);
        } else {
            const auto psql = testsupport::RunChild({postgres->BinDir() + "/psql", "-qAt", "-v",
                                                     "ON_ERROR_STOP=1", location, "-c", sql},
                                                    std::chrono::seconds(60));
            EXPECT_EQ(psql.status, 0) << psql.output;
            values = psql.output;
        }
        return values;
    }

    static inline std::unique_ptr<testsupport::TestFolder> folder;
    static inline std::unique_ptr<LocalPostgres> postgres;
    static inline int files = 0;
    std::string location;
    std::unique_ptr<PassiveDnsStore> store;
};

TEST_P(StoreBackEnd, ListsAnAddressesNamesMostRecentlySeenFirstWithinTheLimit) {
    ASSERT_TRUE(store->Record("old.example", "192.0.2.1", 100));
    ASSERT_TRUE(store->Record("new.example", "192.0.2.1", 300));
    ASSERT_TRUE(store->Record("b-middle.example", "192.0.2.1", 200));
    ASSERT_TRUE(store->Record("a-middle.example", "192.0.2.1", 200));
    ASSERT_TRUE(store->Record("elsewhere.example", "192.0.2.2", 999));

    EXPECT_EQ(store->NamesAt("192.0.2.1", 10),
              (std::vector<std::string>{"new.example", "a-middle.example", "b-middle.example",
                                        "old.example"}));
    EXPECT_EQ(store->NamesAt("192.0.2.1", 2),
              (std::vector<std::string>{"new.example", "a-middle.example"}));
    // With their tallies, in the same order.
    EXPECT_EQ(Names(store->SeenAt("192.0.2.1", 10)), store->NamesAt("192.0.2.1", 10));
    EXPECT_EQ(store->CountAt("192.0.2.1"), 4u);
    EXPECT_EQ(store->CountPairs(), 5u);
}

TEST_P(StoreBackEnd, SeeingAPairAgainMovesItsTimesAndCountWithoutASecondRow) {
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 1000));
    ASSERT_TRUE(store->Record("mail.example", "192.0.2.1", 2000));
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 3000)); // later: last-seen moves
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 500));  // earlier: first-seen moves

    EXPECT_EQ(
        store->SeenAt("192.0.2.1", 10),
        (std::vector<SeenName>{{"www.example", 500, 3000, 3}, {"mail.example", 2000, 2000, 1}}));
    EXPECT_EQ(store->CountPairs(), 2u);
}

TEST_P(StoreBackEnd, Ipv6AddressesAreKeyedByTheirCanonicalForm) {
    ASSERT_TRUE(store->Record("v6.example", "2001:DB8:0:0:0:0:0:7", 10));
    ASSERT_TRUE(store->Record("other.example", "2001:db8::7", 20));
    ASSERT_TRUE(store->Record("four.example", "192.0.2.7", 30));
    for (const char* form : {"2001:db8::7", "2001:0db8:0000::0007", "2001:DB8::7"}) {
        EXPECT_EQ(store->NamesAt(form, 10),
                  (std::vector<std::string>{"other.example", "v6.example"}))
            << form;
    }
    // The same bits as an IPv4-mapped address are another address.
    EXPECT_TRUE(store->NamesAt("::ffff:192.0.2.7", 10).empty());
    EXPECT_EQ(store->CountPairs(), 3u);
}

TEST_P(StoreBackEnd, ANameSeenAtTwoAddressesIsListedAtBoth) {
    ASSERT_TRUE(store->Record("cdn.example", "192.0.2.1", 10));
    ASSERT_TRUE(store->Record("cdn.example", "198.51.100.1", 20));
    EXPECT_EQ(store->NamesAt("192.0.2.1", 10), std::vector<std::string>{"cdn.example"});
    EXPECT_EQ(store->NamesAt("198.51.100.1", 10), std::vector<std::string>{"cdn.example"});
    EXPECT_EQ(store->CountPairs(), 2u);
}

TEST_P(StoreBackEnd, NamesAreFoldedToLowerCaseWithoutTheTrailingDot) {
    for (const char* spelling :
         {"WWW.Example.COM.", "www.example.com", " www.EXAMPLE.com ", "www.example.com."})
        ASSERT_TRUE(store->Record(spelling, " 192.0.2.1", 10)) << spelling;
    EXPECT_EQ(store->SeenAt("192.0.2.1", 10),
              (std::vector<SeenName>{{"www.example.com", 10, 10, 4}}));
}

TEST_P(StoreBackEnd, WhatIsNoNameOrNoAddressIsNotRecorded) {
    const std::pair<std::string, std::string> refused[] = {
        {"", "192.0.2.1"},
        {".", "192.0.2.1"},
        {"example..", "192.0.2.1"},
        {".example", "192.0.2.1"},
        {"a..example", "192.0.2.1"},
        {"two words", "192.0.2.1"},
        {"tab\there", "192.0.2.1"},
        {"caf\xc3\xa9.example", "192.0.2.1"},
        {std::string(254, 'a'), "192.0.2.1"},
        {"ok.example", "192.0.2"},
        {"ok.example", "192.0.2.256"},
        {"ok.example", "192.000.2.1"},
        {"ok.example", "ok.example"},
        {"ok.example", "[2001:db8::1]"},
        {"ok.example", "2001:db8::1%eth0"},
        {"ok.example", ""},
    };
    for (const auto& [name, address] : refused)
        EXPECT_FALSE(store->Record(name, address, 10)) << name << " at " << address;
    EXPECT_TRUE(store->Record(std::string(253, 'a'), "192.0.2.1", 10));
    EXPECT_EQ(store->CountPairs(), 1u);
}

TEST_P(StoreBackEnd, AnAddressWithNoNamesOrTextThatIsNoAddressListsNothing) {
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 10));
    for (const char* address :
         {"192.0.2.2", "", "www.example", "192.0.2.1/", "../../etc/passwd", "' OR 1=1 --"}) {
        EXPECT_TRUE(store->NamesAt(address, 10).empty()) << address;
        EXPECT_EQ(store->CountAt(address), 0u) << address;
    }
}

TEST_P(StoreBackEnd, ABatchCountsEachPairOnceWithItsEarliestAndLatestSighting) {
    std::vector<Sighting> batch = {{"192.0.2.1", "a.example", 50},
                                   {"192.0.2.1", "b.example", 10},
                                   {"192.0.2.1", "a.example", 20},
                                   {"192.0.2.1", "a.example", 90}};
    store->Import(batch);
    std::vector<Sighting> again = {{"192.0.2.1", "b.example", 5}};
    store->Import(again);
    EXPECT_EQ(store->SeenAt("192.0.2.1", 10),
              (std::vector<SeenName>{{"a.example", 20, 90, 3}, {"b.example", 5, 10, 2}}));
}

TEST_P(StoreBackEnd, WhatWasRecordedIsThereWhenTheStoreIsOpenedAgain) {
    ASSERT_TRUE(store->Record("kept.example", "192.0.2.1", 10));
    store.reset();
    const auto reopened = PassiveDnsStore::Open(location);
    EXPECT_EQ(reopened->NamesAt("192.0.2.1", 10), std::vector<std::string>{"kept.example"});
}

TEST_P(StoreBackEnd, ManyThreadsRecordAndListAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < kEach; ++i) {
                    store->Record("t" + std::to_string(t) + "-" + std::to_string(i) + ".example",
                                  "192.0.2.1", i);
                    store->NamesAt("192.0.2.1", 5);
                }
            } catch (const Exception& failure) {
                ADD_FAILURE() << failure.Message();
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(store->CountAt("192.0.2.1"), std::uint64_t{kThreads * kEach});
}

// The pairs the query table asks about.
void FillForQueries(PassiveDnsStore& store) {
    ASSERT_TRUE(store.Record("www.example.com", "192.0.2.1", 100));
    ASSERT_TRUE(store.Record("www.example.com", "192.0.2.1", 300));
    ASSERT_TRUE(store.Record("WWW.example.com", "2001:db8::1", 200));
    ASSERT_TRUE(store.Record("mail.example.com", "192.0.2.1", 250));
    ASSERT_TRUE(store.Record("a.b.example.com", "192.0.2.2", 50));
    ASSERT_TRUE(store.Record("example.com", "192.0.2.3", 400));
    ASSERT_TRUE(store.Record("notexample.com", "192.0.2.4", 500));
    ASSERT_TRUE(store.Record("www.example.org", "192.0.2.1", 150));
    std::vector<Sighting> zone = {{"192.0.2.9", "zone.example.com", 1000, true}};
    store.Import(zone);
}

PairRecord Sighted(std::string address, std::string name, UnixSeconds first, UnixSeconds last,
                   std::int64_t count) {
    PairRecord record;
    record.address = std::move(address);
    record.name = std::move(name);
    record.timeFirst = first;
    record.timeLast = last;
    record.count = count;
    return record;
}

PairRecord Zoned(std::string address, std::string name, UnixSeconds first, UnixSeconds last) {
    PairRecord record = Sighted(std::move(address), std::move(name), first, last, 0);
    record.zoneFirst = first;
    record.zoneLast = last;
    return record;
}

} // namespace

// Found by argument-dependent look-up, so it lives beside PairRecord.
void PrintTo(const PairRecord& record, std::ostream* out);
void PrintTo(const PairRecord& record, std::ostream* out) {
    *out << record.name << "@" << record.address << " " << record.timeFirst << ".."
         << record.timeLast << " x" << record.count;
    if (record.zoneFirst)
        *out << " zone " << *record.zoneFirst << ".." << record.zoneLast.value_or(-1);
}

namespace {

struct QueryCase {
    const char* value;
    RecordType type;
    std::size_t limit;
    std::size_t offset;
    std::vector<PairRecord> expected;
};

const PairRecord kWww4 = Sighted("192.0.2.1", "www.example.com", 100, 300, 2);
const PairRecord kWww6 = Sighted("2001:db8::1", "www.example.com", 200, 200, 1);
const PairRecord kMail = Sighted("192.0.2.1", "mail.example.com", 250, 250, 1);
const PairRecord kOrg = Sighted("192.0.2.1", "www.example.org", 150, 150, 1);
const PairRecord kDeep = Sighted("192.0.2.2", "a.b.example.com", 50, 50, 1);
const PairRecord kZone = Zoned("192.0.2.9", "zone.example.com", 1000, 1200);

TEST_P(StoreBackEnd, AnswersPassiveDnsQueriesByAddressNameAndDomain) {
    FillForQueries(*store);
    // A second zone time, so that a first given for a last (or a last for a first) shows.
    std::vector<Sighting> zoneAgain = {{"192.0.2.9", "zone.example.com", 1200, true}};
    store->Import(zoneAgain);
    const RecordType any = RecordType::Any, a = RecordType::A, aaaa = RecordType::Aaaa;
    const QueryCase cases[] = {
        // By address, most recently seen first, in any text form.
        {"192.0.2.1", any, 10, 0, {kWww4, kMail, kOrg}},
        {"2001:DB8:0:0::1", any, 10, 0, {kWww6}},
        {"2001:0db8::0001", aaaa, 10, 0, {kWww6}},
        {"192.0.2.1", any, 2, 0, {kWww4, kMail}},
        {"192.0.2.1", any, 2, 2, {kOrg}},
        {"192.0.2.1", any, 2, 4, {}},
        {"192.0.2.9", any, 10, 0, {kZone}},
        // By name, folded as the store folds it.
        {"www.example.com", any, 10, 0, {kWww4, kWww6}},
        {"WWW.Example.COM.", any, 10, 0, {kWww4, kWww6}},
        {"www.example.com", a, 10, 0, {kWww4}},
        {"www.example.com", aaaa, 10, 0, {kWww6}},
        {"www.example.com", any, 1, 1, {kWww6}},
        // Every name under a domain, the domain itself and look-alikes left out.
        {"*.example.com", any, 10, 0, {kDeep, kZone, kMail, kWww4, kWww6}},
        {"*.EXAMPLE.com", aaaa, 10, 0, {kWww6}},
        {"*.example.com", a, 2, 2, {kMail, kWww4}},
        {"*.b.example.com", any, 10, 0, {kDeep}},
        // Nothing found, and text that is neither a name nor an address.
        {"nothing.example", any, 10, 0, {}},
        {"192.0.2.200", any, 10, 0, {}},
        {"*.nothing.example", any, 10, 0, {}},
        {"www.example.com", any, 0, 0, {}},
    };
    for (const QueryCase& c : cases) {
        const auto query = PassiveDnsStore::MakeQuery(c.value, c.type, c.limit, c.offset);
        ASSERT_TRUE(query) << c.value;
        EXPECT_EQ(store->Query(*query), c.expected)
            << c.value << " type " << static_cast<int>(c.type) << " limit " << c.limit << " offset "
            << c.offset;
    }
    // An address of the other type than asked for is no question either.
    for (const char* neither :
         {"", "*.", "*..example", "two words", " www.example.com", "a..b", "' OR 1=1 --"})
        EXPECT_FALSE(PassiveDnsStore::MakeQuery(neither, RecordType::Any, 10, 0)) << neither;
    EXPECT_FALSE(PassiveDnsStore::MakeQuery("192.0.2.1", RecordType::Aaaa, 10, 0));
}

TEST_P(StoreBackEnd, ZoneTimesAndSightingsAreKeptApart) {
    std::vector<Sighting> zone = {{"192.0.2.1", "both.example", 1000, true},
                                  {"192.0.2.2", "later.example", 1000, true}};
    store->Import(zone);
    ASSERT_TRUE(store->Record("both.example", "192.0.2.1", 2000));
    ASSERT_TRUE(store->Record("later.example", "192.0.2.2", 500));
    std::vector<Sighting> again = {{"192.0.2.1", "both.example", 3000, true},
                                   {"192.0.2.1", "both.example", 900, true}};
    store->Import(again);
    ASSERT_TRUE(store->Record("both.example", "192.0.2.1", 2500));

    PairRecord both = Sighted("192.0.2.1", "both.example", 2000, 2500, 2);
    both.zoneFirst = 900;
    both.zoneLast = 3000;
    PairRecord later = Sighted("192.0.2.2", "later.example", 500, 500, 1);
    later.zoneFirst = 1000;
    later.zoneLast = 1000;
    std::vector<PairRecord> exported;
    store->Export(0, [&](const PairRecord& record) { exported.push_back(record); });
    EXPECT_EQ(exported, (std::vector<PairRecord>{both, later}));
}

TEST_P(StoreBackEnd, ExportGivesEveryPairInAddressAndNameOrderSinceATime) {
    FillForQueries(*store);
    std::vector<std::string> pairs;
    store->Export(
        0, [&](const PairRecord& record) { pairs.push_back(record.address + " " + record.name); });
    EXPECT_EQ(pairs, (std::vector<std::string>{
                         "192.0.2.1 mail.example.com", "192.0.2.1 www.example.com",
                         "192.0.2.1 www.example.org", "192.0.2.2 a.b.example.com",
                         "192.0.2.3 example.com", "192.0.2.4 notexample.com",
                         "192.0.2.9 zone.example.com", "2001:db8::1 www.example.com"}));
    pairs.clear();
    store->Export(300, [&](const PairRecord& record) { pairs.push_back(record.name); });
    EXPECT_EQ(pairs, (std::vector<std::string>{"www.example.com", "example.com", "notexample.com",
                                               "zone.example.com"}));
}

// A reader of the pairs that gives up part-way (its disk is full, say), twice over, so that
// every connection the store holds has been through it: each is then as sound as before.
TEST_P(StoreBackEnd, AnExportStoppedByItsReaderLeavesTheStoreUsable) {
    FillForQueries(*store);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int given = 0;
        try {
            store->Export(0, [&](const PairRecord&) {
                if (++given == 2)
                    throw Exception("out of room");
            });
            ADD_FAILURE() << "the reader's failure was lost";
        } catch (const Exception& failure) {
            EXPECT_EQ(failure.Message(), "out of room");
        }
        EXPECT_EQ(given, 2);
    }
    EXPECT_EQ(store->CountPairs(), 8u);
    const auto query = PassiveDnsStore::MakeQuery("192.0.2.1", RecordType::Any, 10, 0);
    EXPECT_EQ(store->Query(*query).size(), 3u);
    std::size_t exported = 0;
    store->Export(0, [&](const PairRecord&) { ++exported; });
    EXPECT_EQ(exported, 8u);
}

TEST_P(StoreBackEnd, NamesSinceATimeAreEachNameLastKnownThenOnce) {
    FillForQueries(*store);
    const auto since = [&](UnixSeconds time) {
        std::multiset<std::string> names;
        store->NamesSince(time, [&](const std::string& name) { names.insert(name); });
        return names;
    };
    // www.example.com: two addresses, one at 300 and one at 200; zone.example.com: a zone time.
    EXPECT_EQ(since(0), (std::multiset<std::string>{
                            "a.b.example.com", "example.com", "mail.example.com", "notexample.com",
                            "www.example.com", "www.example.org", "zone.example.com"}));
    EXPECT_EQ(since(250),
              (std::multiset<std::string>{"example.com", "mail.example.com", "notexample.com",
                                          "www.example.com", "zone.example.com"}));
    EXPECT_EQ(since(301),
              (std::multiset<std::string>{"example.com", "notexample.com", "zone.example.com"}));
    EXPECT_EQ(since(1001), std::multiset<std::string>{});
}

// Enough rows that a database would rather scan the table than use a poor plan.
std::vector<Sighting> ManyPairs() {
    std::vector<Sighting> batch;
    for (int i = 0; i < 20000; ++i) {
        batch.push_back({"10." + std::to_string(i / 65536 % 256) + "." +
                             std::to_string(i / 256 % 256) + "." + std::to_string(i % 256),
                         "host" + std::to_string(i) + ".d" + std::to_string(i % 100) + ".example",
                         i});
    }
    return batch;
}

// The queries by name and by domain read the name index alone, in its order; the listing of an
// address reads its own index in its order.
void ExpectQueriesServedByTheirIndexes(const PassiveDnsStore& store) {
    for (const char* value : {"host7.d7.example", "*.d7.example", "*.example"}) {
        for (const RecordType type : {RecordType::Any, RecordType::Aaaa}) {
            const std::string plan =
                store.PlanOf(*PassiveDnsStore::MakeQuery(value, type, 1000, 0));
            const bool fromIndexAlone =
                plan.find("USING COVERING INDEX seen_by_name") != std::string::npos ||
                plan.find("Index Only Scan using seen_by_name") != std::string::npos;
            EXPECT_TRUE(fromIndexAlone) << value << "\n" << plan;
            // SQLite takes the order from the index too; PostgreSQL may rather sort the few rows
            // it expects.
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        }
    }
    const std::string plan =
        store.PlanOf(*PassiveDnsStore::MakeQuery("10.0.0.7", RecordType::Any, 1000, 0));
    const bool fromIndexAlone =
        plan.find("USING COVERING INDEX seen_by_address") != std::string::npos ||
        plan.find("Index Only Scan using seen_by_address") != std::string::npos;
    EXPECT_TRUE(fromIndexAlone) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_P(StoreBackEnd, QueriesAreServedByTheirIndexes) {
    std::vector<Sighting> batch = ManyPairs();
    store->Import(batch);
    // As autovacuum does after a load: the planner learns the table, and its pages become
    // all-visible, which reading an index alone needs on PostgreSQL.
    if (GetParam() == BackEnd::Postgres)
        RunSql("VACUUM (ANALYZE) seen");
    ExpectQueriesServedByTheirIndexes(*store);
}

// A store made when the listing's index held the key and last_seen alone: opened again, it gains
// the index that holds every column, and loses the narrow one (which would cost every write).
TEST_P(StoreBackEnd, AStoreWithTheNarrowListingIndexGainsTheCoveringOneWhenOpened) {
    std::vector<Sighting> batch = ManyPairs();
    store->Import(batch);
    store.reset();
    RunSql("DROP INDEX seen_by_address; "
           "CREATE INDEX seen_recent ON seen (address, last_seen DESC, name);");
    if (GetParam() == BackEnd::Postgres)
        RunSql("VACUUM (ANALYZE) seen");
    store = PassiveDnsStore::Open(location);
    ExpectQueriesServedByTheirIndexes(*store);
    // The narrow index is gone: SQLite's schema and PostgreSQL's catalogue no longer hold it.
    EXPECT_EQ(RunSql(GetParam() == BackEnd::Sqlite
                         ? "SELECT count(*) FROM sqlite_schema WHERE name = 'seen_recent'"
                         : "SELECT count(*) FROM pg_indexes WHERE indexname = 'seen_recent'"),
              "0\n");
    const auto listed =
        store->Query(*PassiveDnsStore::MakeQuery("10.0.0.7", RecordType::Any, 10, 0));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "host7.d7.example");
}

// The indexes are dropped for an import into an empty store only, and are all there after it.
TEST_P(StoreBackEnd, AnImportIntoAnEmptyStoreBuildsTheIndexesAtItsEnd) {
    std::string lines;
    for (const Sighting& seen : ManyPairs())
        lines += seen.name + " " + seen.address + "\n";
    const std::string file = folder->Path(std::to_string(++files) + ".txt");
    std::ofstream(file) << lines;
    NoListener quiet;
    ImportFile(*store, file, 1000, quiet, 5000);
    EXPECT_EQ(store->CountPairs(), 20000u);
    ExpectQueriesServedByTheirIndexes(*store);

    EXPECT_FALSE(store->DeferIndexes()) << "a store that holds pairs keeps its indexes";
    ExpectQueriesServedByTheirIndexes(*store);
}

// No prefix: every suite of the store's tests starts with "Store", so that one filter
// (--gtest_filter='Store*') selects them all.
INSTANTIATE_TEST_SUITE_P(, StoreBackEnd, ::testing::Values(BackEnd::Sqlite, BackEnd::Postgres),
                         [](const auto& info) {
                             return info.param == BackEnd::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(StoreOpening, AStoreThatCannotBeOpenedSaysWhichAndWhy) {
    try {
        PassiveDnsStore::Open("/nonexistent/folder/pdns.sqlite");
        FAIL() << "opened";
    } catch (const Exception& failure) {
        EXPECT_NE(failure.Message().find("/nonexistent/folder/pdns.sqlite"), std::string::npos)
            << failure.Message();
    }
    try {
        PassiveDnsStore::Open("postgresql://127.0.0.1:1/db?connect_timeout=2");
        FAIL() << "opened";
    } catch (const Exception& failure) {
        EXPECT_NE(failure.Message().find("PostgreSQL database db on 127.0.0.1:1"),
                  std::string::npos)
            << failure.Message();
    }
}

// pinpostd serving a store while an import fills it: the connections it opens meanwhile do not
// build the indexes the import deferred (which would hold the import up for as long).
TEST(StoreOpening, ConnectionsOpenedDuringAnImportLeaveItsIndexesDeferred) {
    testsupport::TestFolder folder("pinpost-store-deferred");
    const auto importer = PassiveDnsStore::Open(folder.Path("pdns.sqlite"));
    const auto server = PassiveDnsStore::Open(folder.Path("pdns.sqlite"));
    ASSERT_TRUE(importer->DeferIndexes());
    std::vector<Sighting> batch = {{"192.0.2.1", "a.example", 10}, {"192.0.2.2", "b.example", 20}};
    importer->Import(batch);
    const auto query = PassiveDnsStore::MakeQuery("*.example", RecordType::Any, 10, 0);
    // A second connection of the server, opened while the first one reads.
    std::uint64_t counted = 0;
    server->Export(0, [&](const PairRecord&) { counted = server->CountPairs(); });
    EXPECT_EQ(counted, 2u);
    // A query first: a plan alone is made from the schema the connection last read.
    EXPECT_EQ(importer->Query(*query).size(), 2u);
    EXPECT_EQ(importer->PlanOf(*query).find("seen_by_name"), std::string::npos);
    importer->BuildIndexes();
    // The server's next query reads the new schema, and is planned with it.
    EXPECT_EQ(server->Query(*query).size(), 2u);
    EXPECT_NE(server->PlanOf(*query).find("seen_by_name"), std::string::npos);
}

TEST(StoreOpening, AStoreOfTheEarlierFormIsReadAndGainsTheNameIndex) {
    testsupport::TestFolder folder("pinpost-store-old");
    const std::string path = folder.Path("old.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"sql(
        PRAGMA journal_mode = WAL;
        CREATE TABLE seen (address TEXT NOT NULL, name TEXT NOT NULL,
                           first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,
                           times INTEGER NOT NULL, PRIMARY KEY (address, name)) WITHOUT ROWID;
        CREATE INDEX seen_recent ON seen (address, last_seen DESC, name);
        INSERT INTO seen VALUES ('192.0.2.1', 'old.example', 10, 20, 3);
    )sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = PassiveDnsStore::Open(path);
    const auto query = PassiveDnsStore::MakeQuery("*.example", RecordType::Any, 10, 0);
    const auto found = store->Query(*query);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "old.example");
    EXPECT_EQ(found[0].count, 3);
    EXPECT_EQ(found[0].timeFirst, 10);
    EXPECT_EQ(found[0].timeLast, 20);
    EXPECT_FALSE(found[0].zoneFirst);
    EXPECT_NE(store->PlanOf(*query).find("seen_by_name"), std::string::npos);
    // And it is written as the new form from then on, by a second opening too.
    ASSERT_TRUE(store->Record("new.example", "192.0.2.1", 30));
    store.reset();
    store = PassiveDnsStore::Open(path);
    EXPECT_EQ(store->Query(*query).size(), 2u);
}

TEST(StoreOpening, TheStoreAndItsLogFilesAreTheUsersAlone) {
    testsupport::TestFolder folder("pinpost-store-mode");
    const std::string path = folder.Path("private.sqlite");
    const mode_t before = ::umask(022);
    auto store = PassiveDnsStore::Open(path);
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 10));
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        struct stat about {};
        ASSERT_EQ(::stat(file.c_str(), &about), 0) << file;
        EXPECT_EQ(about.st_mode & 0777, 0600u) << file;
    }
    ::umask(before);
}

// A user name and a password are secrets of their own: no message names them, and a password
// on the command line, which every user of the machine can read, is refused.
TEST(StoreOpening, PostgresMessagesNameNeitherUserNorPassword) {
    std::string whyNot;
    const auto postgres = LocalPostgres::Start(whyNot);
    ASSERT_TRUE(postgres) << whyNot;
    const std::string server = "127.0.0.1:" + std::to_string(postgres->Port());
    const std::string database = postgres->CreateDatabase();
    const std::string databaseName = database.substr(database.rfind('/') + 1);
    struct Case {
        std::string uri;
        std::string says;
    };
    const Case cases[] = {
        {"postgresql://alice:S3cretPW@[::1:55432/pdns", "the connection string could not be read"},
        {"postgresql://alice:S3cretPW@host=x%zz/pdns", "the connection string could not be read"},
        {"postgresql://alice:S3cretPW@" + server + "/" + databaseName, "~/.pgpass or PGPASSWORD"},
        {"postgresql://alice@" + server + "/" + databaseName + "?password=S3cretPW",
         "~/.pgpass or PGPASSWORD"},
        {"postgresql://:S3cretPW@" + server + "/" + databaseName, "~/.pgpass or PGPASSWORD"},
        // A failed login: no such role.
        {"postgresql://alice@" + server + "/" + databaseName,
         "PostgreSQL database " + databaseName + " on " + server},
        {"postgresql://alice@" + server + "/nosuchdb", "PostgreSQL database nosuchdb on " + server},
    };
    for (const Case& one : cases) {
        try {
            PassiveDnsStore::Open(one.uri);
            ADD_FAILURE() << one.uri << " opened";
        } catch (const Exception& failure) {
            const std::string& message = failure.Message();
            EXPECT_NE(message.find(one.says), std::string::npos) << message;
            EXPECT_EQ(message.find("alice"), std::string::npos) << message;
            EXPECT_EQ(message.find("S3cretPW"), std::string::npos) << message;
        }
    }
}

// Sets an environment variable (unsets it when `value` is null) for its lifetime.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : m_name(name) {
        if (const char* before = std::getenv(name))
            m_before = before;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

// A local server is usually reached through its Unix socket (Debian's package lets local users
// in without a password only there): the URI's host is then the socket's folder.
TEST(StoreOpening, PostgresIsReachedThroughTheServersSocket) {
    std::string whyNot;
    const auto postgres = LocalPostgres::Start(whyNot);
    ASSERT_TRUE(postgres) << whyNot;
    const std::string database = postgres->CreateDatabase();
    const std::string databaseName = database.substr(database.rfind('/') + 1);
    const std::string socketUri = postgres->SocketUri(databaseName);
    const auto throughSocket = PassiveDnsStore::Open(socketUri);
    ASSERT_TRUE(throughSocket->Record("sock.example", "192.0.2.7", 100));
    // The same database as over TCP.
    const auto overTcp = PassiveDnsStore::Open(database);
    EXPECT_EQ(overTcp->NamesAt("192.0.2.7", 10), std::vector<std::string>{"sock.example"});
    // Named by its folder and port, the folder as a path.
    const std::string folderStart = "on /tmp/";
    EXPECT_NE(throughSocket->Description().find(folderStart), std::string::npos)
        << throughSocket->Description();
    EXPECT_NE(throughSocket->Description().find(":" + std::to_string(postgres->Port())),
              std::string::npos)
        << throughSocket->Description();
    // Without a host in the URI, libpq takes PGHOST and PGPORT, or else the socket folder it was
    // built with: the description names what it used, never a localhost it did not try.
    const std::string folder = postgres->Folder();
    const std::string port = std::to_string(postgres->Port());
    struct Case {
        const char* host; // PGHOST, PGPORT: unset when null
        const char* port;
        std::string uri;
        bool opens;
    };
    const Case cases[] = {
        {folder.c_str(), port.c_str(), "postgresql://pinpost@/" + databaseName, true},
        {folder.c_str(), nullptr, "postgresql://pinpost@/" + databaseName + "?port=" + port, true},
        // No server listens there: the message and libpq's reason agree on the socket.
        {nullptr, nullptr, "postgresql://pinpost@/" + databaseName + "?port=1", false},
    };
    for (const Case& one : cases) {
        const EnvironmentVariable host("PGHOST", one.host), portVariable("PGPORT", one.port);
        std::string description;
        try {
            description = PassiveDnsStore::Open(one.uri)->Description();
            EXPECT_TRUE(one.opens) << one.uri << " opened";
        } catch (const Exception& failure) {
            EXPECT_FALSE(one.opens) << failure.Message();
            description = failure.Message();
        }
        SCOPED_TRACE(one.uri + ": " + description);
        EXPECT_EQ(description.find("localhost"), std::string::npos);
        if (one.opens) {
            EXPECT_NE(description.find(" on " + folder + ":" + port), std::string::npos);
        } else {
            const std::size_t on = description.find(" on /");
            const std::size_t end = description.find(":1)", on);
            ASSERT_NE(end, std::string::npos);
            const std::string socket = description.substr(on + 4, end - on - 4) + "/.s.PGSQL.1";
            EXPECT_NE(description.find(socket, end), std::string::npos) << socket;
        }
    }
    // A refusal comes from the server itself, which was reached, and names no user.
    std::string userUri = socketUri;
    userUri.replace(userUri.find("pinpost@"), 7, "alice");
    try {
        PassiveDnsStore::Open(userUri);
        ADD_FAILURE() << userUri << " opened";
    } catch (const Exception& failure) {
        EXPECT_NE(failure.Message().find("role (the user) does not exist"), std::string::npos)
            << failure.Message();
        EXPECT_EQ(failure.Message().find("alice"), std::string::npos) << failure.Message();
    }
}

} // namespace
} // namespace pinpost::store
