/*
 * Makes the databases by running a Perl script as a child process. TestGeoDatabasePath goes
 * through Made, whose static object calls MakeTestGeoDatabase on first use and keeps the file in a
 * TestFolder until the process ends.
 */
#include "TestGeoDatabase.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

namespace pinpost::testsupport {

namespace {

// A database of this test process, removed with its folder when the process ends.
struct MadeDatabase {
    explicit MadeDatabase(TestGeoFamily family)
        : folder(family == TestGeoFamily::Ipv4 ? "pinpost-geodb" : "pinpost-geodb-ipv6") {
        const std::string out = folder.Path("test-city.mmdb");
        // On failure `path` stays empty, and as the object is not made again, later calls for that
        // family fail too.
        if (MakeTestGeoDatabase(out, family).status == 0)
            path = out;
    }
    TestFolder folder;
    std::string path;
};

// Each family's database, made on first use.
template <TestGeoFamily family> const MadeDatabase& Made() {
    // Each template instance has its own static, hence one database per family.
    static const MadeDatabase made(family);
    return made;
}

} // namespace

ProgramResult MakeTestGeoDatabase(const std::string& path, TestGeoFamily family) {
    std::vector<std::string> command{PINPOST_PERL, PINPOST_MAKE_TEST_GEODB};
    if (family == TestGeoFamily::Ipv6)
        command.push_back("--ipv6");
    command.push_back(path);
    return RunChild(command, std::chrono::seconds(60));
}

std::string TestGeoDatabasePath(TestGeoFamily family) {
    const MadeDatabase& made =
        family == TestGeoFamily::Ipv4 ? Made<TestGeoFamily::Ipv4>() : Made<TestGeoFamily::Ipv6>();
    EXPECT_FALSE(made.path.empty())
        << "make-test-geodb.pl failed (is libmaxmind-db-writer-perl installed?)";
    return made.path;
}

} // namespace pinpost::testsupport
