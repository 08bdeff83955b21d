// `pinpostd harvest` against a real authoritative server (NSD) on loopback: lists of names
// resolved into the store, the rate limit, names without addresses, and a server that stops
// answering part way, after which --since asks only what is left.

#include "ChildProcess.h"
#include "LocalDns.h"
#include "PassiveDnsStore.h"
#include "ScriptedNameServer.h"
#include "SeenNames.h"
#include "TestFolder.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pinpost::daemon {
namespace {

using namespace std::chrono_literals;
using testsupport::LocalNsd;

const char* const kZoneHead = R"($ORIGIN example.
$TTL 300
@      IN SOA ns.example. admin.example. 1 3600 600 86400 300
@      IN NS  ns.example.
ns     IN A   127.0.0.1
)";

// n0.example ... n<count - 1>.example, each at an address of its own in 10.0.0.0/8.
std::string NumberedAddress(unsigned i) {
    // The low 24 bits of i fill the last three octets: 777 is 3 * 256 + 9 and gives 10.0.3.9. The
    // top part is not masked, so i must stay below 2^24 for the address to be valid.
    return "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
           std::to_string(i & 255);
}

std::string NumberedZone(unsigned count) {
    std::string zone = kZoneHead;
    // The owner names here and the full names in WriteNumberedList must stay in step: "n7" in the
    // zone is n7.example in the list.
    for (unsigned i = 0; i < count; ++i)
        zone += "n" + std::to_string(i) + " IN A " + NumberedAddress(i) + "\n";
    return zone;
}

// The list in the Tranco form, "rank,name".
void WriteNumberedList(const std::string& path, unsigned count) {
    // Ranks count from 1 and names from 0, so the first line is "1,n0.example". The stream closes
    // on return, which puts the whole list on disk before a harvest opens it.
    std::ofstream list(path);
    for (unsigned i = 0; i < count; ++i)
        list << i + 1 << ",n" << i << ".example\n";
}

std::unique_ptr<LocalNsd> StartNsd(const std::string& zone) {
    std::string whyNot;
    auto nsd = LocalNsd::Start("example.", zone, whyNot);
    // An ASSERT cannot be used in a function that returns a value, so a failed start is recorded
    // here and null returned. Callers must ASSERT_TRUE the result before they dereference it.
    EXPECT_TRUE(nsd) << whyNot;
    return nsd;
}

// Only builds the command line; the caller picks how to run it. The list, a path or "-" for
// standard input, goes last in `more`, after the options.
std::vector<std::string> Harvest(const std::string& store, const LocalNsd& nsd,
                                 std::vector<std::string> more) {
    std::vector<std::string> argv = {PINPOSTD_PATH, "harvest",
                                     "--store",     store,
                                     "--server",    "127.0.0.1:" + std::to_string(nsd.Port())};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// The indexes the store's file holds, read without opening it as a store (which would build
// any that are missing).
std::set<std::string> IndexesIn(const std::string& store) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    // Opened read-only, a missing file is an error and is not created. The set then stays empty
    // and the caller's comparison fails.
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Indexes that SQLite makes by itself for UNIQUE or PRIMARY KEY have no SQL text, so the
        // last condition leaves them out.
        sqlite3_exec(
            db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL",
            [](void* found, int, char** values, char**) {
                // sqlite3_exec takes a plain function pointer, so the lambda captures nothing and
                // the set comes in through the void pointer. Returning anything but 0 would stop
                // the query after this row.
                static_cast<std::set<std::string>*>(found)->insert(values[0]);
                return 0;
            },
            &names, nullptr);
    }
    // Also needed when the open failed, as SQLite usually hands back a handle even then; closing a
    // null one does nothing.
    sqlite3_close(db);
    return names;
}

// A multiset makes the comparison ignore order but still fail if the store gives the same name
// twice.
std::multiset<std::string> NamesAt(const std::string& store, const std::string& address) {
    const auto names = store::PassiveDnsStore::Open(store)->NamesAt(address, 100);
    return {names.begin(), names.end()};
}

TEST(Harvest, RecordsEveryAddressAnswerAndCountsNamesWithoutOne) {
    testsupport::TestFolder folder("harvest-test");
    const auto nsd = StartNsd(std::string(kZoneHead) + R"(
www    IN A     192.0.2.10
www    IN A     192.0.2.11
alias  IN CNAME www.example.
deeper IN CNAME alias.example.
v6     IN AAAA  2001:db8::10
mail   IN MX    10 www.example.
)");
    ASSERT_TRUE(nsd);
    const std::string list = folder.Path("names.csv");
    // The list mixes what a reader has to cope with: a header, a comment, ranked and bare names,
    // capitals, a trailing dot, a CRLF ending, an empty line, a repeated name, and one line that
    // is no name.
    std::ofstream(list) << "rank,domain\n# a comment\n1,www.example\n2,Alias.Example.\n"
                           "deeper.example\r\n\nv6.example\nmail.example\nmissing.example\n"
                           "www.example\nno such name\n";
    const std::string store = folder.Path("pdns.sqlite");
    const auto result = testsupport::RunChild(Harvest(store, *nsd, {list}), 60s);
    EXPECT_EQ(result.status, 0) << result.output;
    // The store was empty, so its indexes were built once, at the end: they are there.
    EXPECT_EQ(IndexesIn(store), (std::set<std::string>{"seen_by_address", "seen_by_name"}));
    EXPECT_NE(result.output.find("pinpostd harvest: 6 names listed, 1 bad lines, 0 known since "
                                 "--since; 6 asked: 4 with addresses, 2 without, 0 unanswered;"),
              std::string::npos)
        << result.output;
    // The names the chains start at, as well as the canonical name.
    EXPECT_EQ(NamesAt(store, "192.0.2.10"),
              (std::multiset<std::string>{"alias.example", "deeper.example", "www.example"}));
    EXPECT_EQ(NamesAt(store, "192.0.2.11"), NamesAt(store, "192.0.2.10"));
    EXPECT_EQ(NamesAt(store, "2001:db8::10"), std::multiset<std::string>{"v6.example"});
    // Three names at two addresses each, and v6.example at one: 3 * 2 + 1 = 7.
    EXPECT_EQ(store::PassiveDnsStore::Open(store)->CountPairs(), 7u);
}

// An answer too long for a datagram comes truncated, and is asked again over TCP.
TEST(Harvest, AnAnswerTooLongForADatagramIsAskedAgainOverTcp) {
    // With compressed names an A record takes 16 bytes, so 60 of them come to 960, well past the
    // 512 bytes of a plain DNS datagram.
    constexpr unsigned kAddresses = 60;
    testsupport::TestFolder folder("harvest-test");
    std::string zone = kZoneHead;
    for (unsigned i = 0; i < kAddresses; ++i)
        zone += "many IN A 192.0.2." + std::to_string(i + 1) + "\n";
    zone += "one IN A 198.51.100.1\n";
    const auto nsd = StartNsd(zone);
    ASSERT_TRUE(nsd);
    const std::string store = folder.Path("pdns.sqlite");
    // The names come through standard input, which "-" stands for in place of a list file.
    const auto result = testsupport::RunChildWithInput(Harvest(store, *nsd, {"--rate", "0", "-"}),
                                                       "one.example\nmany.example\n", 60s);
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_NE(result.output.find("2 asked: 2 with addresses, 0 without, 0 unanswered; " +
                                 std::to_string(kAddresses + 1) + " sightings"),
              std::string::npos)
        << result.output;
    // The first, middle and last address, 1, 30 and 60: had the truncated answer been taken as it
    // came, some of the records would be lacking.
    for (const unsigned i : {1u, kAddresses / 2, kAddresses})
        EXPECT_EQ(NamesAt(store, "192.0.2." + std::to_string(i)),
                  std::multiset<std::string>{"many.example"});
}

TEST(Harvest, AHundredThousandNamesAreEachRecorded) {
    // More than 65536, so that the addresses run over into the second octet.
    constexpr unsigned kNames = 100000;
    testsupport::TestFolder folder("harvest-test");
    const auto nsd = StartNsd(NumberedZone(kNames));
    ASSERT_TRUE(nsd);
    const std::string list = folder.Path("names.csv");
    WriteNumberedList(list, kNames);
    const std::string store = folder.Path("pdns.sqlite");
    // A rate of 0 means no limit here. The long timeout keeps a name from counting as unanswered
    // only because the server is busy with the flood.
    const auto result = testsupport::RunChild(
        Harvest(store, *nsd, {"--rate", "0", "--timeout-ms", "5000", list}), 280s);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("100000 asked: 100000 with addresses, 0 without, 0 unanswered; "
                                 "100000 sightings"),
              std::string::npos)
        << result.output;
    // Each name has one address of its own, so the number of pairs is the number of names.
    EXPECT_EQ(store::PassiveDnsStore::Open(store)->CountPairs(), kNames);
    for (const unsigned i : {0u, 777u, 65536u, kNames - 1}) {
        EXPECT_EQ(NamesAt(store, NumberedAddress(i)),
                  std::multiset<std::string>{"n" + std::to_string(i) + ".example"});
    }
}

TEST(Harvest, NamesStartNoFasterThanTheRate) {
    constexpr unsigned kNames = 150;
    // Must match the text given to --rate below, as the bound is worked out from it: 149 / 100 =
    // 1.49 seconds.
    constexpr double kRate = 100;
    testsupport::TestFolder folder("harvest-test");
    const auto nsd = StartNsd(NumberedZone(kNames));
    ASSERT_TRUE(nsd);
    const std::string list = folder.Path("names.txt");
    WriteNumberedList(list, kNames);
    const std::string store = folder.Path("pdns.sqlite");
    // The time includes starting and ending the process. That can only lengthen it, so a slow
    // machine cannot fail the lower bound.
    const auto start = std::chrono::steady_clock::now();
    const auto result = testsupport::RunChild(Harvest(store, *nsd, {"--rate", "100", list}), 60s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 0) << result.output;
    // The last name starts (kNames - 1) / kRate seconds after the first, at the earliest.
    EXPECT_GE(took.count(), (kNames - 1) / kRate) << result.output;
    EXPECT_EQ(store::PassiveDnsStore::Open(store)->CountPairs(), kNames);
}

// The store is written as the harvest goes, within a second or two of each answer, not only at
// its end: a harvest cut short keeps what it found, for --since.
TEST(Harvest, AnswersReachTheStoreWhileTheHarvestGoesOn) {
    constexpr unsigned kNames = 300;
    testsupport::TestFolder folder("harvest-test");
    const auto nsd = StartNsd(NumberedZone(kNames));
    ASSERT_TRUE(nsd);
    const std::string list = folder.Path("names.txt");
    WriteNumberedList(list, kNames);
    const std::string store = folder.Path("pdns.sqlite");
    testsupport::ChildProcess harvest(Harvest(store, *nsd, {"--rate", "50", list}));
    // 50 names a second: the harvest takes 6 s; within 3 s its first answers are stored.
    std::this_thread::sleep_for(3s);
    // Counted before Wait, while the harvest has the store open in its own process; after Wait the
    // count would say nothing about writes made on the way.
    const auto storedMeanwhile = store::PassiveDnsStore::Open(store)->CountPairs();
    EXPECT_EQ(harvest.Wait(30s), std::optional<int>(0));
    EXPECT_GT(storedMeanwhile, 0u);
    // At 50 names a second about 150 have been asked by now. Finding all 300 would mean that the
    // count was not taken part way.
    EXPECT_LT(storedMeanwhile, kNames);
    EXPECT_EQ(store::PassiveDnsStore::Open(store)->CountPairs(), kNames);
}

TEST(Harvest, AServerThatStopsAnsweringLeavesNamesForSinceToAsk) {
    constexpr unsigned kNames = 400;
    testsupport::TestFolder folder("harvest-test");
    const std::string zone = NumberedZone(kNames);
    auto nsd = StartNsd(zone);
    ASSERT_TRUE(nsd);
    const std::string list = folder.Path("names.txt");
    WriteNumberedList(list, kNames);
    const std::string store = folder.Path("pdns.sqlite");
    // Taken before the first harvest starts, so that no sighting it records is older than the time
    // later given to --since.
    const UnixSeconds started = std::time(nullptr);

    // At 200 a second the 400 names take about 2 seconds to start, so the freeze after 700 ms
    // falls in the middle. Few tries and a short timeout let the names left unanswered be given up
    // soon.
    testsupport::ChildProcess first(
        Harvest(store, *nsd, {"--rate", "200", "--tries", "2", "--timeout-ms", "200", list}));
    std::this_thread::sleep_for(700ms);
    nsd->Freeze();
    // Names left unanswered make the exit status 1, though the answers that came are kept.
    EXPECT_EQ(first.Wait(30s), std::optional<int>(1));
    const std::string summary = first.ReadAll(5s);
    // Where the freeze falls depends on timing, so the split is read from the store and the
    // summary is held to it. With 140 pairs stored, it must say 140 with addresses and 260
    // unanswered.
    const auto answered = store::PassiveDnsStore::Open(store)->CountPairs();
    EXPECT_GT(answered, 0u) << summary;
    EXPECT_LT(answered, kNames) << summary;
    EXPECT_NE(summary.find(" asked: " + std::to_string(answered) + " with addresses, 0 without, " +
                           std::to_string(kNames - answered) + " unanswered;"),
              std::string::npos)
        << summary;

    // The new server is started before the assignment destroys the frozen one, so both exist for a
    // moment. The second harvest's command takes its port from the new server.
    nsd = StartNsd(zone);
    ASSERT_TRUE(nsd);
    const auto second = testsupport::RunChild(
        Harvest(store, *nsd, {"--rate", "0", "--since", std::to_string(started), list}), 60s);
    EXPECT_EQ(second.status, 0) << second.output;
    // What was known and what is asked must add up to the whole list: a name answered in the first
    // run is not asked again, and none of the others is skipped.
    EXPECT_NE(second.output.find(std::to_string(answered) + " known since --since; " +
                                 std::to_string(kNames - answered) + " asked: " +
                                 std::to_string(kNames - answered) + " with addresses"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(store::PassiveDnsStore::Open(store)->CountPairs(), kNames);
}

TEST(Harvest, NamesAreAskedAsTheListIsReadNotOnceItHasEnded) {
    testsupport::TestFolder folder("harvest-test");
    testsupport::ScriptedNameServer server(testsupport::ScriptedNameServer::Mode::Answer,
                                           0xC0000207); // 192.0.2.7
    const std::string list = folder.Path("names.fifo");
    // A FIFO has no end until its writer closes it, so the test decides how long the list stays
    // unfinished.
    ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    const std::string store = folder.Path("pdns.sqlite");
    testsupport::ChildProcess harvest({PINPOSTD_PATH, "harvest", "--store", store, "--server",
                                       server.Servers(), "--rate", "0", list});
    // The list's writer opens it once the harvest has opened it to read.
    int writer = -1;
    // Up to 200 tries 50 ms apart, about 10 seconds. Only ENXIO, which means that nobody has the
    // FIFO open for reading yet, is worth waiting for.
    for (int i = 0; i < 200 && writer < 0; ++i) {
        // Without O_NONBLOCK the open would block until a reader came, and hang the test if the
        // harvest never opened its list.
        writer = ::open(list.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0 && errno == ENXIO)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(writer, 0) << "the harvest did not open its list";
    // The descriptor stays non-blocking, so a full pipe would fail the write, not wait. These few
    // bytes fit with ease.
    const auto say = [&](const std::string& lines) {
        EXPECT_EQ(::write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    };
    say("first.example\nFIRST.example.\n");
    // The list is still open during this wait, so a question counted here was asked before the
    // list's end.
    for (int i = 0; i < 200 && server.Questions() == 0; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_GT(server.Questions(), 0) << "nothing was asked before the list ended";
    say("second.example\nfirst.example\n");
    ::close(writer);
    EXPECT_EQ(harvest.Wait(30s), std::optional<int>(0));
    const std::string summary = harvest.ReadAll(5s);
    // Four lines but two names: "FIRST.example." and the later "first.example" are the same name
    // as the first line, despite the capitals and the final dot.
    EXPECT_NE(summary.find("pinpostd harvest: 2 names listed, 0 bad lines, 0 known since --since; "
                           "2 asked: 2 with addresses, 0 without, 0 unanswered; 2 sightings"),
              std::string::npos)
        << summary;
    EXPECT_EQ(NamesAt(store, "192.0.2.7"),
              (std::multiset<std::string>{"first.example", "second.example"}));
}

TEST(Harvest, SeenNamesKnowEachNameOnceHoweverManyThereAre) {
    harvest::SeenNames seen;
    EXPECT_FALSE(seen.Contains("a.example"));
    EXPECT_TRUE(seen.Insert("a.example"));
    EXPECT_FALSE(seen.Insert("a.example"));
    EXPECT_TRUE(seen.Contains("a.example"));
    EXPECT_FALSE(seen.Contains("b.example"));
    EXPECT_TRUE(seen.Insert("")); // the empty text is a key like any other
    EXPECT_FALSE(seen.Insert(""));
    // Past many growths, every name is found and no other.
    constexpr unsigned kNames = 100000;
    for (unsigned i = 0; i < kNames; ++i)
        ASSERT_TRUE(seen.Insert("n" + std::to_string(i) + ".example")) << i;
    // The two beyond kNames are "a.example" and the empty text, inserted above.
    EXPECT_EQ(seen.Size(), kNames + 2);
    unsigned found = 0, others = 0;
    // The m names were never inserted and differ from the n names in one letter only, so a match
    // that is not exact would show up in `others`.
    for (unsigned i = 0; i < kNames; ++i) {
        found += seen.Contains("n" + std::to_string(i) + ".example");
        others += seen.Contains("m" + std::to_string(i) + ".example");
    }
    EXPECT_EQ(found, kNames);
    EXPECT_EQ(others, 0u);
}

TEST(Harvest, AListThatCannotBeReadOrAResolverThatIsNoneFails) {
    testsupport::TestFolder folder("harvest-test");
    const std::string store = folder.Path("pdns.sqlite");
    // The server is well formed, so the missing list is what the run fails on; no server needs to
    // be listening there.
    const auto missing =
        testsupport::RunChildWithInput({PINPOSTD_PATH, "harvest", "--store", store, "--server",
                                        "127.0.0.1:9", folder.Path("missing.txt")},
                                       "", 30s);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("missing.txt cannot be read"), std::string::npos)
        << missing.errors;
    // The other way round: the list on standard input is good, and only the server's text is
    // wrong.
    const auto badServer = testsupport::RunChildWithInput(
        {PINPOSTD_PATH, "harvest", "--store", store, "--server", "not a server", "-"},
        "www.example\n", 30s);
    EXPECT_EQ(badServer.status, 1);
    EXPECT_NE(badServer.errors.find("the resolver \"not a server\" is no list"), std::string::npos)
        << badServer.errors;
}

} // namespace
} // namespace pinpost::daemon
