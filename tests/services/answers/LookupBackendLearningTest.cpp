// Learning: the name service's answers go into the store in the background, so that an answer
// never waits for the store, and nothing queued is lost when pinpostd stops.

#include "BackgroundRecorder.h"
#include "LookupBackend.h"
#include "TestFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <span>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace pinpost::answers {
namespace {

using namespace std::chrono_literals;

class StoreLearning : public ::testing::Test {
protected:
    // First: made before and removed after all that uses it.
    testsupport::TestFolder m_folder{"pinpost-learning-test"};

    void SetUp() override {
        m_hosts = m_folder.Path("hosts");
        std::ofstream(m_hosts) << "192.0.2.9 learned.test\n";
        m_storePath = m_folder.Path("pdns.sqlite");
        m_store = store::PassiveDnsStore::Open(m_storePath);
    }

    std::string m_hosts;
    std::string m_storePath;
    std::shared_ptr<store::PassiveDnsStore> m_store;
};

TEST_F(StoreLearning, AnAnswerDoesNotWaitForAStoreAnotherWriterHolds) {
    // An import under way holds the database's write lock, as this connection does.
    sqlite3* importer = nullptr;
    ASSERT_EQ(sqlite3_open(m_storePath.c_str(), &importer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(importer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        const LookupBackend backend(nullptr, nullptr, CountryNames(), m_hosts, Resolver::None(),
                                    m_store, true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(backend.AddressOf("learned.test"), std::optional<std::string>("192.0.2.9"));
        // A write would wait for the lock up to its 30 s busy time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        sqlite3_exec(importer, "COMMIT", nullptr, nullptr, nullptr);
    } // the backend's end writes what it queued
    sqlite3_close(importer);
    EXPECT_EQ(m_store->NamesAt("192.0.2.9", 10), std::vector<std::string>{"learned.test"});
}

TEST_F(StoreLearning, EverythingQueuedIsWrittenBeforeTheRecorderEnds) {
    {
        store::BackgroundRecorder recorder(m_store, nullptr);
        for (int i = 0; i < 500; ++i)
            EXPECT_TRUE(recorder.Post("h" + std::to_string(i) + ".test", "192.0.2.1", i));
        EXPECT_FALSE(recorder.Post("not a name", "192.0.2.1", 1));
        EXPECT_FALSE(recorder.Post("name.test", "not an address", 1));
    }
    EXPECT_EQ(m_store->CountAt("192.0.2.1"), 500u);
}

TEST_F(StoreLearning, RepeatsOfAWaitingPairAreTalliedNotQueued) {
    // Another writer holds the database: the recorder's first batch waits for it, and whatever
    // is posted meanwhile waits in the queue, of two pairs at most.
    sqlite3* importer = nullptr;
    ASSERT_EQ(sqlite3_open(m_storePath.c_str(), &importer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(importer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        store::BackgroundRecorder recorder(m_store, nullptr, 2);
        EXPECT_TRUE(recorder.Post("a.test", "192.0.2.1", 100));
        EXPECT_TRUE(recorder.Post("b.test", "192.0.2.1", 100));
        // Whether or not the recorder took the first two already, repeats fit.
        for (UnixSeconds at : {130, 90, 110})
            for (const char* name : {"a.test", "B.Test."})
                EXPECT_TRUE(recorder.Post(name, "192.0.2.1", at)) << name << " at " << at;
        std::vector<store::Sighting> more = {*store::MakeSighting("a.test", "192.0.2.1", 120),
                                             *store::MakeSighting("b.test", "192.0.2.1", 80),
                                             *store::MakeSighting("c.test", "192.0.2.1", 120)};
        EXPECT_EQ(recorder.Post(std::span(more)), 2u); // c.test, a new pair, finds no room
        sqlite3_exec(importer, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(importer);
    EXPECT_EQ(m_store->SeenAt("192.0.2.1", 10),
              (std::vector<store::SeenName>{{"a.test", 90, 130, 5}, {"b.test", 80, 130, 5}}));
}

TEST_F(StoreLearning, AGatheringRecorderWritesAtOnceWhenFlushedHalfFullOrEnding) {
    const auto namesAt = [this](const char* address) { return m_store->NamesAt(address, 10); };
    const auto start = std::chrono::steady_clock::now();
    {
        store::BackgroundRecorder recorder(m_store, nullptr, 4, std::chrono::hours(1));
        EXPECT_TRUE(recorder.Post("flushed.test", "192.0.2.1", 1));
        recorder.Flush();
        EXPECT_EQ(namesAt("192.0.2.1"), std::vector<std::string>{"flushed.test"});

        EXPECT_TRUE(recorder.Post("a.test", "192.0.2.2", 1));
        std::this_thread::sleep_for(100ms);                   // the recorder gathers
        EXPECT_TRUE(recorder.Post("b.test", "192.0.2.2", 1)); // half the queue: no more waiting
        for (int i = 0; i < 250 && namesAt("192.0.2.2").size() < 2; ++i)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(namesAt("192.0.2.2"), (std::vector<std::string>{"a.test", "b.test"}));

        EXPECT_TRUE(recorder.Post("last.test", "192.0.2.3", 1));
    }
    EXPECT_EQ(namesAt("192.0.2.3"), std::vector<std::string>{"last.test"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(StoreLearning, WithoutLearningNothingIsRecorded) {
    {
        const LookupBackend backend(nullptr, nullptr, CountryNames(), m_hosts, Resolver::None(),
                                    m_store, false);
        EXPECT_EQ(backend.AddressOf("learned.test"), std::optional<std::string>("192.0.2.9"));
    }
    EXPECT_EQ(m_store->CountPairs(), 0u);
}

// The resolver reads these as addresses without asking DNS; none is a name seen in DNS.
TEST_F(StoreLearning, NumbersAndAddressFormsTheResolverAnswersAreNotLearnt) {
    const char* const numeric[] = {"2130706433", "0x7f.1",     "017700000001",      "127.1", "1",
                                   "0x7f000001", "fe80::1%lo", "::ffff:127.0.0.1%1"};
    {
        const LookupBackend backend(nullptr, nullptr, CountryNames(), m_hosts,
                                    Resolver(std::chrono::milliseconds(2000)), m_store, true);
        std::size_t answered = 0;
        for (const char* name : numeric)
            answered += backend.AddressOf(name).has_value();
        EXPECT_GE(answered, 6u) << "the resolver should answer most numeric forms";
        EXPECT_EQ(backend.AddressOf("learned.test"), std::optional<std::string>("192.0.2.9"));
        EXPECT_EQ(backend.LearningRefused().notHostNames, answered);
    }
    EXPECT_EQ(m_store->CountPairs(), 1u);
    EXPECT_EQ(m_store->NamesAt("192.0.2.9", 10), std::vector<std::string>{"learned.test"});
}

TEST(LearningGate, AdmitsHostNamesOnly) {
    const std::pair<std::string, bool> kNames[] = {
        {"www.example.com", true},
        {"WWW.Example.COM.", true},
        {"a-b.example", true},
        {"xn--bcher-kva.example", true},
        {"localhost", true},
        {"3com.example", true},
        {"2130706433", false},
        {"0x7f.1", false},
        {"017700000001", false},
        {"127.1", false},
        {"1", false},
        {"192.0.2.1", false},
        {"example.123", false},
        {"0x7f", false}, // a letter, yet inet_aton reads it
        {"0xA", false},
        {"fe80::1%lo", false},
        {"::1", false},
        {"host%eth0.example", false},
        {"_dmarc.example", false},
        {"a b.example", false},
        {"a..example", false},
        {".example", false},
        {"", false},
        {"é.example", false},
        {"x.example\n", false},
        {std::string(250, 'a') + ".com", false},
    };
    LearningGate gate;
    std::uint64_t refused = 0;
    for (const auto& [name, admitted] : kNames) {
        EXPECT_EQ(gate.Admit(name, "192.0.2.1", 0), admitted) << name;
        refused += !admitted;
    }
    EXPECT_EQ(gate.Refused(), (LearningRefusals{refused, 0, 0}));
}

TEST(LearningGate, CapsNewNamesPerAddressAndInAllEachHour) {
    LearningGate gate(2, 3);
    constexpr UnixSeconds kHour = 3600 * 500000;
    EXPECT_TRUE(gate.Admit("a1.example", "192.0.2.1", kHour));
    EXPECT_TRUE(gate.Admit("a2.example", "192.0.2.1", kHour + 1));
    EXPECT_FALSE(gate.Admit("a3.example", "192.0.2.1", kHour + 2)) << "past the address's cap";
    EXPECT_TRUE(gate.Admit("A1.example.", "192.0.2.1", kHour + 3)) << "already learnt: no new row";
    EXPECT_TRUE(gate.Admit("b1.example", "192.0.2.2", kHour + 4));
    EXPECT_FALSE(gate.Admit("c1.example", "192.0.2.3", kHour + 5)) << "past the total cap";
    EXPECT_EQ(gate.Refused(), (LearningRefusals{0, 1, 1}));
    // A new hour, new room.
    EXPECT_TRUE(gate.Admit("a3.example", "192.0.2.1", kHour + 3600));
    EXPECT_TRUE(gate.Admit("c1.example", "192.0.2.3", kHour + 3601));
}

// A store that fails (here its table is not the store's own) costs the answers nothing but its own
// names; each failure reaches the program through the report, naming the store, and nothing is
// printed by the library itself.
TEST_F(StoreLearning, StoreFailuresAreReportedAndTheAnswersGoOn) {
    std::mutex mutex;
    std::vector<std::string> reported;
    const ReportFailure report = [&](const Exception& failure) {
        std::lock_guard lock(mutex);
        reported.push_back(failure.Message());
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_storePath.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE seen; CREATE TABLE seen (other TEXT)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    {
        const LookupBackend backend(nullptr, nullptr, CountryNames(), m_hosts, Resolver::None(),
                                    m_store, true, report);
        EXPECT_EQ(backend.HostNamesOf("192.0.2.9").names, std::vector<std::string>{"learned.test"});
        EXPECT_EQ(backend.AddressOf("learned.test"), std::optional<std::string>("192.0.2.9"));
    } // the recorder's end tries its write
    std::lock_guard lock(mutex);
    EXPECT_EQ(reported.size(), 2u); // the listing, then the learnt sighting
    for (const std::string& message : reported)
        EXPECT_NE(message.find("passive-DNS store " + m_storePath), std::string::npos) << message;
}

} // namespace
} // namespace pinpost::answers
