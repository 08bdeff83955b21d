// Following a growing log as tail -F does: lines as they are completed, across rotation and
// truncation, into the store.

#include "FollowImport.h"

#include "TestFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace pinpost::store {
namespace {

using namespace std::chrono_literals;

// Keeps the bad lines it is told of. FollowFile runs on the follower's thread while the test may
// ask on its own, so the list is guarded by the mutex and copied out under the lock.
class BadLinesHeard final : public ImportListener {
public:
    void BadLine(std::uint64_t, std::string_view line, std::string_view) override {
        std::lock_guard lock(m_mutex);
        m_bad.emplace_back(line);
    }
    void Progress(std::uint64_t, std::uint64_t, const ImportCounts&) override {}
    std::vector<std::string> Bad() {
        std::lock_guard lock(m_mutex);
        return m_bad;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_bad;
};

// Runs FollowFile on a thread against a log and a store in a test folder. Member order matters:
// m_store and m_log are initialised from m_folder, so it has to be declared before them.
class FollowImport : public ::testing::Test {
protected:
    testsupport::TestFolder m_folder{"follow-import-test"};
    std::shared_ptr<PassiveDnsStore> m_store = PassiveDnsStore::Open(m_folder.Path("pdns.sqlite"));
    std::string m_log = m_folder.Path("dnsmasq.log");
    std::atomic<bool> m_stop{false};
    BadLinesHeard m_heard;
    // Written by the follower's thread when FollowFile returns and not guarded, so read it only
    // after StopFollowing has joined.
    ImportCounts m_counts;
    std::thread m_follower;

    void Follow() {
        m_follower = std::thread(
            [this] { m_counts = FollowFile(*m_store, m_log, m_heard, m_stop, 20ms, 100); });
    }
    void StopFollowing() {
        m_stop = true;
        m_follower.join();
    }
    // A test that left the follower running is stopped here, since destroying a joinable
    // std::thread ends the program.
    void TearDown() override {
        if (m_follower.joinable())
            StopFollowing();
    }
    // Opens the file by name each time, so after a rename this creates a new log.
    void Append(const std::string& text) {
        std::ofstream(m_log, std::ios::app) << text << std::flush;
    }
    // Whether `name` is listed at `address` within two seconds.
    bool Listed(const std::string& address, const std::string& name) {
        // Makes 100 tries with 20 ms after each. A name that is not there costs the whole time.
        for (int i = 0; i < 100; ++i) {
            const auto names = m_store->NamesAt(address, 1000);
            if (std::find(names.begin(), names.end(), name) != names.end())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(FollowImport, ReadsWhatIsThereThenEachLineAsItIsCompleted) {
    Append("dnsmasq[1]: reply before.example is 192.0.2.1\n");
    Follow();
    EXPECT_TRUE(Listed("192.0.2.1", "before.example"));
    // Half a line waits for its end.
    Append("dnsmasq[1]: reply half");
    std::this_thread::sleep_for(100ms);
    Append(".example is 192.0.2.2\n");
    EXPECT_TRUE(Listed("192.0.2.2", "half.example"));
    EXPECT_FALSE(Listed("192.0.2.2", "half")) << "a line was read before it was whole";
    StopFollowing();
    EXPECT_EQ(m_counts.sightings, 2u);
    EXPECT_TRUE(m_heard.Bad().empty());
}

TEST_F(FollowImport, SurvivesRotationAndTruncation) {
    Follow(); // no file yet: it is waited for
    std::this_thread::sleep_for(60ms);
    Append("dnsmasq[1]: reply first.example is 192.0.2.10\n");
    EXPECT_TRUE(Listed("192.0.2.10", "first.example"));

    // logrotate's way: rename, then a new file under the name.
    std::filesystem::rename(m_log, m_log + ".1");
    // Writes on in the renamed file, as a process that still has the old file open would. The
    // follower must pick up this line as well as those of the new log.
    std::ofstream(m_log + ".1", std::ios::app) << "dnsmasq[1]: reply late.example is 192.0.2.11\n";
    std::this_thread::sleep_for(60ms);
    Append("dnsmasq[1]: reply second.example is 192.0.2.12\n");
    EXPECT_TRUE(Listed("192.0.2.12", "second.example"));
    EXPECT_TRUE(Listed("192.0.2.11", "late.example"));

    // copytruncate's way: the file cut to nothing and written again.
    std::this_thread::sleep_for(60ms);
    std::filesystem::resize_file(m_log, 0);
    // Leaves the file empty for a while, so that the cut can be noticed before new text makes the
    // file grow again.
    std::this_thread::sleep_for(60ms);
    Append("dnsmasq[1]: reply third.example is 192.0.2.13\n");
    EXPECT_TRUE(Listed("192.0.2.13", "third.example"));
    StopFollowing();
}

// One bad line, one of 100,000 characters and one good line. The good one must still be stored and
// both others counted as bad; only the first is compared by its text.
TEST_F(FollowImport, BadAndOverlongLinesAreToldAndPassedOver) {
    Append("not a line of any log\n" + std::string(100'000, 'x') + "\n" +
           "dnsmasq[1]: reply after.example is 192.0.2.20\n");
    Follow();
    EXPECT_TRUE(Listed("192.0.2.20", "after.example"));
    StopFollowing();
    EXPECT_EQ(m_counts.bad, 2u);
    ASSERT_EQ(m_heard.Bad().size(), 2u);
    EXPECT_EQ(m_heard.Bad()[0], "not a line of any log");
}

} // namespace
} // namespace pinpost::store
