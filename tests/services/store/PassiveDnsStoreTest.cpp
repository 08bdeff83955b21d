// The passive-DNS store's behaviour, one table of cases run against each back end: a SQLite file
// and a PostgreSQL database of a throwaway cluster.

#include "PassiveDnsStore.h"

#include "Exception.h"
#include "LocalPostgres.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace pinpost::store {
namespace {

using testsupport::LocalPostgres;

std::vector<std::string> Names(const std::vector<SeenName>& seen) {
    std::vector<std::string> names;
    for (const SeenName& one : seen)
        names.push_back(one.name);
    return names;
}

enum class BackEnd { Sqlite, Postgres };

class StoreTest : public ::testing::TestWithParam<BackEnd> {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::temp_directory_path() /
                 ("pinpost-store-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    static void TearDownTestSuite() {
        postgres.reset();
        std::filesystem::remove_all(folder);
    }

    void SetUp() override {
        if (GetParam() == BackEnd::Sqlite) {
            location = (folder / (std::to_string(++files) + ".sqlite")).string();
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

    static inline std::filesystem::path folder;
    static inline std::unique_ptr<LocalPostgres> postgres;
    static inline int files = 0;
    std::string location;
    std::unique_ptr<PassiveDnsStore> store;
};

TEST_P(StoreTest, ListsAnAddressesNamesMostRecentlySeenFirstWithinTheLimit) {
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

TEST_P(StoreTest, SeeingAPairAgainMovesItsTimesAndCountWithoutASecondRow) {
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 1000));
    ASSERT_TRUE(store->Record("mail.example", "192.0.2.1", 2000));
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 3000)); // later: last-seen moves
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 500));  // earlier: first-seen moves

    EXPECT_EQ(
        store->SeenAt("192.0.2.1", 10),
        (std::vector<SeenName>{{"www.example", 500, 3000, 3}, {"mail.example", 2000, 2000, 1}}));
    EXPECT_EQ(store->CountPairs(), 2u);
}

TEST_P(StoreTest, Ipv6AddressesAreKeyedByTheirCanonicalForm) {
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

TEST_P(StoreTest, ANameSeenAtTwoAddressesIsListedAtBoth) {
    ASSERT_TRUE(store->Record("cdn.example", "192.0.2.1", 10));
    ASSERT_TRUE(store->Record("cdn.example", "198.51.100.1", 20));
    EXPECT_EQ(store->NamesAt("192.0.2.1", 10), std::vector<std::string>{"cdn.example"});
    EXPECT_EQ(store->NamesAt("198.51.100.1", 10), std::vector<std::string>{"cdn.example"});
    EXPECT_EQ(store->CountPairs(), 2u);
}

TEST_P(StoreTest, NamesAreFoldedToLowerCaseWithoutTheTrailingDot) {
    for (const char* spelling :
         {"WWW.Example.COM.", "www.example.com", " www.EXAMPLE.com ", "www.example.com."})
        ASSERT_TRUE(store->Record(spelling, " 192.0.2.1", 10)) << spelling;
    EXPECT_EQ(store->SeenAt("192.0.2.1", 10),
              (std::vector<SeenName>{{"www.example.com", 10, 10, 4}}));
}

TEST_P(StoreTest, WhatIsNoNameOrNoAddressIsNotRecorded) {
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

TEST_P(StoreTest, AnAddressWithNoNamesOrTextThatIsNoAddressListsNothing) {
    ASSERT_TRUE(store->Record("www.example", "192.0.2.1", 10));
    for (const char* address :
         {"192.0.2.2", "", "www.example", "192.0.2.1/", "../../etc/passwd", "' OR 1=1 --"}) {
        EXPECT_TRUE(store->NamesAt(address, 10).empty()) << address;
        EXPECT_EQ(store->CountAt(address), 0u) << address;
    }
}

TEST_P(StoreTest, ABatchCountsEachPairOnceWithItsEarliestAndLatestSighting) {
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

TEST_P(StoreTest, WhatWasRecordedIsThereWhenTheStoreIsOpenedAgain) {
    ASSERT_TRUE(store->Record("kept.example", "192.0.2.1", 10));
    store.reset();
    const auto reopened = PassiveDnsStore::Open(location);
    EXPECT_EQ(reopened->NamesAt("192.0.2.1", 10), std::vector<std::string>{"kept.example"});
}

TEST_P(StoreTest, ManyThreadsRecordAndListAtOnce) {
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

INSTANTIATE_TEST_SUITE_P(BackEnds, StoreTest, ::testing::Values(BackEnd::Sqlite, BackEnd::Postgres),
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

} // namespace
} // namespace pinpost::store
