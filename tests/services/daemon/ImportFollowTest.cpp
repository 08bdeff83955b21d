// `pinpostd import --follow`: the program follows a resolver's log into the store until it is
// told to stop, and says what it read.

#include "ChildProcess.h"
#include "PassiveDnsStore.h"
#include "TestFolder.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace pinpost::daemon {
namespace {

using namespace std::chrono_literals;

// The child runs the real program as its own process, so the test learns its state only from the
// lines it prints and from the store it fills.
TEST(ImportFollow, FollowsTheLogThroughRotationUntilTerminated) {
    testsupport::TestFolder folder("import-follow-test");
    const std::string store = folder.Path("pdns.sqlite");
    const std::string log = folder.Path("pihole.log");
    std::ofstream(log) << "Nov 14 09:05:07 dnsmasq[812]: reply one.example is 192.0.2.1\n";
    testsupport::ChildProcess import({PINPOSTD_PATH, "import", "--store", store, "--follow", log});
    // The first line shows that the program has started; the ASSERT stops the test here when none
    // comes within ten seconds.
    const auto first = import.ReadLine(10s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first,
              "pinpostd import: following " + log + " into " + store + " until interrupted");

    // Polls up to 100 times, 50 ms apart, so about five seconds at most. On timeout it returns the
    // names found so far, and the comparison then shows what is missing.
    const auto namesOnceThere = [&store](std::size_t expected) {
        std::vector<std::string> names;
        for (int i = 0; i < 100 && names.size() < expected; ++i) {
            std::this_thread::sleep_for(50ms);
            names = store::PassiveDnsStore::Open(store)->NamesAt("192.0.2.1", 10);
        }
        return names;
    };
    EXPECT_EQ(namesOnceThere(1), std::vector<std::string>{"one.example"});
    // The rename waits until one.example is stored, so the first line has been read before the
    // path gets a new file.
    std::filesystem::rename(log, log + ".1");
    std::ofstream(log) << "Nov 14 09:05:08 dnsmasq[812]: reply two.example is 192.0.2.1\n";
    // The name with the later log time comes first.
    EXPECT_EQ(namesOnceThere(2), (std::vector<std::string>{"two.example", "one.example"}));

    import.Signal(SIGTERM);
    // Exit status 0 shows that SIGTERM led to an orderly end; the summary below adds up the rows
    // of both files.
    EXPECT_EQ(import.Wait(10s), std::optional<int>(0));
    EXPECT_EQ(import.ReadAll(5s),
              "pinpostd import: " + log + ": 2 rows, 0 bad lines, 0 records of other types\n");
}

TEST(ImportFollow, FollowsOneFileOnly) {
    const auto result = testsupport::RunChild(
        {PINPOSTD_PATH, "import", "--store", "/tmp/unused.sqlite", "--follow", "a.log", "b.log"},
        10s);
    EXPECT_EQ(result.status, 2);
}

} // namespace
} // namespace pinpost::daemon
