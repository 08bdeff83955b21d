// The Debian package as a machine gets it: unpacked into a temporary root (no installation),
// its files where the system looks for them, and its programs run from there: pinpostd on the
// addresses the window is built with, the window under Xvfb through its link in /usr/bin,
// showing its skin and the answers of a lookup typed on the keyboard, read as a screen reader
// reads them; and the command line asking the same services.

#include "AccessibleTree.h"
#include "ChildProcess.h"
#include "LocalDaemon.h"
#include "SessionBus.h"
#include "TestFolder.h"
#include "TestGeoDatabase.h"
#include "XServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace pinpost::e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::RunChild;
using testsupport::RunChildWithInput;
namespace fs = std::filesystem;

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<testsupport::TestFolder>("pinpost-package");
        root = folder->Root() / "root";
        unpacked = RunChild({PINPOST_DPKG_DEB, "-x", PINPOST_DEB, root.string()}, 60s);
    }

    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override {
        ASSERT_EQ(unpacked.status, 0) << PINPOST_DEB << ": " << unpacked.output;
    }

    static std::string InRoot(const std::string& path) { return (root / path).string(); }

    static inline std::unique_ptr<testsupport::TestFolder> folder;
    static inline fs::path root;
    static inline testsupport::ProgramResult unpacked;
};

enum class Kind { File, Program, Link };

struct PackedFile {
    const char* path;
    Kind kind;
    const char* linkTarget = "";
};

const PackedFile kFiles[] = {
    // The window lives beside its skin and is linked where programs are looked for.
    {"usr/lib/pinpost/pinpostapp", Kind::Program},
    {"usr/lib/pinpost/Data/matrix.asz", Kind::File},
    {"usr/bin/pinpostapp", Kind::Link, "../lib/pinpost/pinpostapp"},
    {"usr/bin/pinpostd", Kind::Program},
    {"usr/bin/pinpost", Kind::Program},
    {"usr/share/applications/pinpost.desktop", Kind::File},
    {"usr/share/icons/hicolor/16x16/apps/pinpost.png", Kind::File},
    {"usr/share/icons/hicolor/32x32/apps/pinpost.png", Kind::File},
    {"usr/share/metainfo/org.example.pinpost.metainfo.xml", Kind::File},
    {"usr/share/man/man1/pinpost.1.gz", Kind::File},
    {"usr/share/man/man1/pinpostapp.1.gz", Kind::File},
    {"usr/share/man/man1/pinpostd.1.gz", Kind::File},
    // The user unit, enabled for every session by its link.
    {"usr/lib/systemd/user/pinpostd.service", Kind::File},
    {"usr/lib/systemd/user/default.target.wants/pinpostd.service", Kind::Link,
     "../pinpostd.service"},
    {"usr/lib/pinpost/pinpostd-session", Kind::Program},
    {"usr/share/doc/pinpost/README.Debian", Kind::File},
    {"usr/share/doc/pinpost/copyright", Kind::File},
    {"usr/share/doc/pinpost/changelog.gz", Kind::File},
};

TEST_F(Package, HoldsEachFileWhereTheSystemLooksForIt) {
    for (const PackedFile& file : kFiles) {
        SCOPED_TRACE(file.path);
        const fs::path path = root / file.path;
        switch (file.kind) {
        case Kind::Link:
            ASSERT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(fs::read_symlink(path).string(), file.linkTarget);
            EXPECT_TRUE(fs::exists(path)) << "the link leads nowhere";
            break;
        case Kind::Program:
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none);
            break;
        case Kind::File:
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            break;
        }
    }
}

TEST_F(Package, DesktopFilesAndManPagesPassTheirCheckers) {
    const auto metainfo =
        RunChildWithInput({PINPOST_APPSTREAMCLI, "validate", "--no-net", "--pedantic",
                           InRoot("usr/share/metainfo/org.example.pinpost.metainfo.xml")},
                          "", 60s);
    EXPECT_EQ(metainfo.status, 0) << metainfo.output << metainfo.errors;
    const auto entry = RunChildWithInput(
        {PINPOST_DESKTOP_FILE_VALIDATE, InRoot("usr/share/applications/pinpost.desktop")}, "", 30s);
    EXPECT_EQ(entry.status, 0) << entry.output << entry.errors;
    EXPECT_EQ(entry.output + entry.errors, "");
    for (const char* page : {"pinpost", "pinpostapp", "pinpostd"}) {
        SCOPED_TRACE(page);
        const auto shown =
            RunChildWithInput({PINPOST_MAN, "--warnings", "-l", "-Tutf8",
                               InRoot("usr/share/man/man1/" + std::string(page) + ".1.gz")},
                              "", 30s);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.errors, "");
        EXPECT_NE(shown.output.find(page), std::string::npos);
    }
}

// The colour of a pixel of a PNG, as ImageMagick writes it: "srgb(R,G,B)".
std::string Pixel(const std::string& png, int x, int y) {
    const auto run = RunChildWithInput(
        {PINPOST_CONVERT, png, "-format",
         "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
        "", 30s);
    return run.output;
}

TEST_F(Package, UnpackedProgramsShowTheSkinAndLookUp) {
    const std::string hosts = folder->Path("hosts");
    std::ofstream(hosts) << "127.0.0.1 localhost\n198.51.100.7 oslo.test\n";
    // On the addresses the window was built with: those of the package's own defaults.
    const auto daemon = testsupport::LocalDaemon::Start(
        InRoot("usr/bin/pinpostd"), {.name = "",
                                     .location = "",
                                     .reverse = "",
                                     .database = testsupport::TestGeoDatabasePath(),
                                     .hostsFile = hosts});
    ASSERT_TRUE(daemon) << "the unpacked pinpostd did not start (its default addresses taken by "
                           "another pinpostd?)";

    const auto x = XServer::Start();
    ASSERT_TRUE(x) << "Xvfb did not start";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    const auto bus = SessionBus::Start();
    ASSERT_TRUE(bus) << "dbus-daemon gave no session bus";

    // Started by its link, as the desktop entry and a shell start it.
    ChildProcess window({InRoot("usr/bin/pinpostapp")});
    const auto found = RunChild(
        {PINPOST_XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "^Pinpost 0\\.1"}, 20s);
    const std::string id = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(id.empty()) << "the window did not show";
    // Its fields are read out once it is up; then its pixels are drawn.
    const auto shown = ReadAccessibleTreeUntil(
        "pinpostapp",
        [](const AccessibleTree& tree) { return Find(tree, "text", "Target") != nullptr; }, 20s);
    ASSERT_NE(Find(shown, "text", "Target"), nullptr);

    // The skin is found through the link: the status bar has the skin's colour ([STATUSBAR]
    // Color = #001A06 in skins/matrix/Options.dat), where the plain look is light grey.
    const std::string screenshot = folder->Path("window.png");
    ASSERT_EQ(RunChild({PINPOST_IMPORT, "-window", id, screenshot}, 20s).status, 0);
    EXPECT_EQ(Pixel(screenshot, 200, 330), "srgb(0,26,6)");

    ASSERT_EQ(RunChild({PINPOST_XDOTOOL, "windowfocus", "--sync", id}, 10s).status, 0);
    ASSERT_EQ(RunChild({PINPOST_XDOTOOL, "type", "--delay", "20", "oslo.test"}, 20s).status, 0);
    ASSERT_EQ(RunChild({PINPOST_XDOTOOL, "key", "Tab", "space"}, 10s).status, 0);
    const auto tree = ReadAccessibleTreeUntil(
        "pinpostapp",
        [](const AccessibleTree& read) {
            const Accessible* state = Find(read, "text", "State");
            return state && state->text == "Oslo";
        },
        20s);
    for (const auto& [name, text] : {std::pair{"Target", "198.51.100.7"}, std::pair{"City", "Oslo"},
                                     std::pair{"Country", "Norway"}, std::pair{"State", "Oslo"}}) {
        const Accessible* field = Find(tree, "text", name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->text, text) << name;
    }

    // The command line asks the same services and finds the same.
    const auto run = RunChildWithInput({InRoot("usr/bin/pinpost"), "--json", "oslo.test"}, "", 60s);
    EXPECT_EQ(run.output,
              R"({"target":"oslo.test","address":"198.51.100.7","city":"Oslo","country":"Norway",)"
              R"("state":"Oslo","hosts":["oslo.test"],"hosts_more":0,"error":null,)"
              R"("error_kind":null,"error_stage":null,"window_error":null,"country_code":"NO",)"
              R"("latitude":59.9127,"longitude":10.7461,"asn":null,"as_org":null})"
              "\n");
    EXPECT_EQ(run.status, 0) << run.errors;
}

} // namespace
} // namespace pinpost::e2e
