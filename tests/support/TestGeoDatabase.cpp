#include "TestGeoDatabase.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

// The database of this test process, removed with its folder when the process ends.
struct MadeDatabase {
    MadeDatabase() {
        folder = std::filesystem::temp_directory_path() /
                 ("pinpost-geodb-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string out = (folder / "test-city.mmdb").string();
        if (MakeTestGeoDatabase(out).status == 0)
            path = out;
    }
    ~MadeDatabase() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::string path;
};

} // namespace

ProgramResult MakeTestGeoDatabase(const std::string& path) {
    return RunProgram({PINPOST_PERL, PINPOST_MAKE_TEST_GEODB, path}, std::chrono::seconds(60));
}

std::string TestGeoDatabasePath() {
    static const MadeDatabase made;
    EXPECT_FALSE(made.path.empty())
        << "make-test-geodb.pl failed (is libmaxmind-db-writer-perl installed?)";
    return made.path;
}

} // namespace pinpost::testsupport
