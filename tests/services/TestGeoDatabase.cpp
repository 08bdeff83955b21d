#include "TestGeoDatabase.h"

#include "ChildProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::services::testing {

std::string TestGeoDatabasePath() {
    static const std::string path = [] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("pinpost-geodb-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string out = (folder / "test-city.mmdb").string();
        const auto result =
            RunProgram({PINPOST_PERL, PINPOST_MAKE_TEST_GEODB, out}, std::chrono::seconds(60));
        return result.status == 0 ? out : std::string();
    }();
    EXPECT_FALSE(path.empty()) << "make-test-geodb.pl failed (is libmaxmind-db-writer-perl "
                                  "installed?)";
    return path;
}

} // namespace pinpost::services::testing
