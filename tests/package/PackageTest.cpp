// The three Debian packages as a machine gets them: each unpacked into a temporary root of its
// own (no installation), its files, modes and links where the system looks for them, checked by
// lintian and hardening-check; then the three unpacked together and their programs run from
// there: pinpostd on the addresses the window is built with, the window under Xvfb through its
// link in /usr/bin, showing its skin and the answers of a lookup typed on the keyboard, read as a
// screen reader reads them; and the command line asking the same services.

#include "AccessibleTree.h"
#include "ChildProcess.h"
#include "LocalDaemon.h"
#include "PackageFiles.h"
#include "SessionBus.h"
#include "TestFolder.h"
#include "TestGeoDatabase.h"
#include "XServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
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
        for (const char* package : kPackages) {
            const std::string deb = PackagePath(package);
            // Each on its own, to see what it alone holds; and all three in one root, to run.
            unpacked += Unpack(deb, (folder->Root() / package).string());
            unpacked += Unpack(deb, root.string());
        }
    }

    static std::string Unpack(const std::string& deb, const std::string& into) {
        const auto run = RunChild({PINPOST_DPKG_DEB, "-x", deb, into}, 60s);
        return run.status == 0 ? "" : deb + ": " + run.output + "\n";
    }

    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override { ASSERT_EQ(unpacked, ""); }

    static std::string InRoot(const std::string& path) { return (root / path).string(); }
    static fs::path InPackage(const std::string& package, const std::string& path) {
        return folder->Root() / package / path;
    }

    static inline std::unique_ptr<testsupport::TestFolder> folder;
    static inline fs::path root;
    static inline std::string unpacked;
};

TEST_F(Package, EachHoldsItsFilesWithTheirModesAndNoOther) {
    for (const char* package : kPackages) {
        SCOPED_TRACE(package);
        std::set<std::string> expected;
        for (const PackedFile& file : kFiles) {
            if (std::string(file.package) != package)
                continue;
            SCOPED_TRACE(file.path);
            expected.insert(file.path);
            const fs::path path = InPackage(package, file.path);
            struct stat status {};
            ASSERT_EQ(::lstat(path.c_str(), &status), 0) << "missing";
            switch (file.kind) {
            case Kind::Link:
                ASSERT_TRUE(S_ISLNK(status.st_mode));
                EXPECT_EQ(fs::read_symlink(path).string(), file.linkTarget);
                EXPECT_TRUE(fs::exists(path)) << "the link leads nowhere";
                break;
            case Kind::Program:
                EXPECT_TRUE(S_ISREG(status.st_mode));
                EXPECT_EQ(status.st_mode & 07777, 0755u);
                break;
            case Kind::File:
                EXPECT_TRUE(S_ISREG(status.st_mode));
                EXPECT_EQ(status.st_mode & 07777, 0644u);
                break;
            }
        }
        // Nothing more: no file of another package, no enabling link, no stray build output.
        std::set<std::string> held;
        const fs::path top = folder->Root() / package;
        for (const auto& entry : fs::recursive_directory_iterator(top))
            if (!entry.is_directory() || entry.is_symlink())
                held.insert(entry.path().lexically_relative(top).string());
            else
                EXPECT_EQ(fs::status(entry.path()).permissions(), fs::perms(0755)) << entry.path();
        EXPECT_EQ(held, expected);
    }
}

TEST_F(Package, CommandLinePackageNeedsNeitherQtNorLibpq) {
    const auto depends =
        RunChild({PINPOST_DPKG_DEB, "--field", PackagePath("pinpost"), "Depends"}, 30s);
    ASSERT_EQ(depends.status, 0);
    EXPECT_NE(depends.output.find("libc6"), std::string::npos) << depends.output;
    for (const char* library : {"qt6", "libpq", "libsqlite3", "libmaxminddb"})
        EXPECT_EQ(depends.output.find(library), std::string::npos) << depends.output;
    // The window cannot work without its services; the server is not needed by the others.
    const auto gui =
        RunChild({PINPOST_DPKG_DEB, "--field", PackagePath("pinpost-gui"), "Depends"}, 30s);
    EXPECT_NE(gui.output.find("pinpostd (= "), std::string::npos) << gui.output;
    EXPECT_NE(gui.output.find("libqt6widgets6"), std::string::npos) << gui.output;
    // The libraries the window opens itself on first use, which dpkg-shlibdeps cannot see.
    for (const char* library :
         {"libc-ares2", "libjpeg62-turbo", "libpng16-16", "zlib1g", "libpcre2-8-0"})
        EXPECT_NE(gui.output.find(library), std::string::npos) << library << ": " << gui.output;
}

TEST_F(Package, LintianFindsNoErrorAndNoWarning) {
    for (const char* package : kPackages) {
        SCOPED_TRACE(package);
        const auto run = RunChildWithInput(
            {PINPOST_LINTIAN, "--pedantic", "--fail-on", "error,warning", PackagePath(package)}, "",
            280s);
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        // Error and warning lines begin "E:" and "W:"; what is left is explained in the overrides.
        for (const char* tag : {"E: ", "W: "})
            EXPECT_EQ(run.output.find(tag), std::string::npos) << run.output;
    }
}

TEST_F(Package, EveryProgramIsHardened) {
    for (const PackedFile& file : kFiles) {
        if (!file.elf)
            continue;
        SCOPED_TRACE(file.path);
        const std::string path = InPackage(file.package, file.path).string();
        // Debian 12's dpkg-buildflags gives no -fcf-protection (Debian 13's does), so the
        // control-flow check is left out; every feature Debian 12 hardens with is required.
        const auto check =
            RunChildWithInput({PINPOST_HARDENING_CHECK, "--nocfprotection", path}, "", 60s);
        EXPECT_EQ(check.status, 0) << check.output << check.errors;
        for (const char* feature : {"Position Independent Executable: yes", "Stack protected: yes",
                                    "Fortify Source functions: yes", "Read-only relocations: yes",
                                    "Immediate binding: yes"})
            EXPECT_NE(check.output.find(feature), std::string::npos) << check.output;
        const auto sections = RunChildWithInput({PINPOST_READELF, "-S", "-W", path}, "", 30s);
        ASSERT_EQ(sections.status, 0);
        EXPECT_EQ(sections.output.find(" .comment "), std::string::npos) << "needless .comment";
        EXPECT_EQ(sections.output.find(" .debug_"), std::string::npos) << "not stripped";
    }
}

TEST_F(Package, DesktopFilesAndManPagesPassTheirCheckers) {
    const auto metainfo =
        RunChildWithInput({PINPOST_APPSTREAMCLI, "validate", "--no-net", "--pedantic",
                           InRoot("usr/share/metainfo/" PINPOST_APPSTREAM_ID ".metainfo.xml")},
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
