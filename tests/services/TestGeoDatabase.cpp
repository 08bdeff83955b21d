/*
 * Builds the test database with a Perl script when a test first asks for its path, and hands the
 * same file to later callers in the process.
 */
#include "TestGeoDatabase.h"

#include "ChildProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::services::testing {

namespace {

// The database of this test process, removed with its folder when the process ends.
struct MadeDatabase {
    MadeDatabase() {
        folder = std::filesystem::temp_directory_path() /
                 ("pinpost-geodb-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string out = (folder / "test-city.mmdb").string();
        const auto result =
            RunProgram({PINPOST_PERL, PINPOST_MAKE_TEST_GEODB, out}, std::chrono::seconds(60));
        // On failure path stays empty, which is how TestGeoDatabasePath learns of it.
        if (result.status == 0) {
            path = out;
        }
    }
    ~MadeDatabase() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::string path;
};

} // namespace

std::string TestGeoDatabasePath() {
    static const MadeDatabase made;
    EXPECT_FALSE(made.path.empty())
        << "make-test-geodb.pl failed (is libmaxmind-db-writer-perl installed?)";
    return made.path;
}

} // namespace pinpost::services::testing
