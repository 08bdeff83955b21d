#include "TestGeoDatabase.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

// A database of this test process, removed with its folder when the process ends.
struct MadeDatabase {
    explicit MadeDatabase(TestGeoFamily family) {
        const std::string suffix = family == TestGeoFamily::Ipv4 ? "" : "-ipv6";
        folder = std::filesystem::temp_directory_path() /
                 ("pinpost-geodb" + suffix + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string out = (folder / "test-city.mmdb").string();
        if (MakeTestGeoDatabase(out, family).status == 0)
            path = out;
    }
    ~MadeDatabase() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::string path;
};

// Each family's database, made on first use.
template <TestGeoFamily family> const MadeDatabase& Made() {
    static const MadeDatabase made(family);
    return made;
}

} // namespace

ProgramResult MakeTestGeoDatabase(const std::string& path, TestGeoFamily family) {
    std::vector<std::string> command{PINPOST_PERL, PINPOST_MAKE_TEST_GEODB};
    if (family == TestGeoFamily::Ipv6)
        command.push_back("--ipv6");
    command.push_back(path);
    return RunProgram(command, std::chrono::seconds(60));
}

std::string TestGeoDatabasePath(TestGeoFamily family) {
    const MadeDatabase& made =
        family == TestGeoFamily::Ipv4 ? Made<TestGeoFamily::Ipv4>() : Made<TestGeoFamily::Ipv6>();
    EXPECT_FALSE(made.path.empty())
        << "make-test-geodb.pl failed (is libmaxmind-db-writer-perl installed?)";
    return made.path;
}

} // namespace pinpost::testsupport
