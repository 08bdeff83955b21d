// The three packages installed on this machine with apt-get, as an administrator installs them,
// and removed again: what they leave behind, and how two users of one machine share the
// services' addresses. Both change the machine, so they run only as root (as in CI), only when
// no Pinpost package is installed already, and undo what they did even when a check fails.

#include "ChildProcess.h"
#include "PackageFiles.h"
#include "TestFolder.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pinpost::e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::RunChild;
namespace fs = std::filesystem;

const char* const kApt = "/usr/bin/apt-get";
const char* const kEnablingLink = "/etc/systemd/user/default.target.wants/pinpostd.service";

// Why these tests cannot run here, or "" when they can.
std::string WhyNotInstall() {
    if (::geteuid() != 0)
        return "installing packages needs root (the CI runs the tests as root)";
    if (!fs::exists(kApt))
        return "no apt-get";
    for (const char* package : kPackages) {
        const auto status =
            RunChild({"/usr/bin/dpkg-query", "-W", "-f=${db:Status-Status}", package}, 30s);
        if (status.status == 0 && !status.output.empty() && status.output != "not-installed")
            return std::string(package) +
                   " is installed on this machine; the test would replace it";
    }
    return "";
}

// Every path under `tops` (symbolic links not followed), to compare before and after.
std::set<std::string> Snapshot(const std::vector<std::string>& tops) {
    std::set<std::string> paths;
    for (const auto& top : tops) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
             it.increment(error))
            // The icon theme's cache is the system's, brought up to date by a trigger.
            if (it->path().filename() != "icon-theme.cache")
                paths.insert(it->path().string());
    }
    return paths;
}

const std::vector<std::string> kWatched = {"/usr/bin",
                                           "/usr/lib/pinpost",
                                           "/usr/libexec/pinpost",
                                           "/usr/lib/systemd/user",
                                           "/usr/share/doc/pinpost",
                                           "/usr/share/doc/pinpostd",
                                           "/usr/share/doc/pinpost-gui",
                                           "/usr/share/man/man1",
                                           "/usr/share/applications",
                                           "/usr/share/icons/hicolor",
                                           "/usr/share/metainfo",
                                           "/usr/share/bash-completion/completions",
                                           "/usr/share/lintian/overrides",
                                           "/etc/systemd/user",
                                           "/var/lib/systemd/deb-systemd-user-helper-enabled",
                                           "/var/lib/pinpost"};

// The three packages installed for the life of the object; purged again at its end, whatever
// happened in between.
class Installation {
public:
    Installation() {
        std::vector<std::string> argv = {kApt, "install", "-y", "-q", "--no-install-recommends"};
        for (const char* package : kPackages)
            argv.push_back(PackagePath(package));
        m_install = RunChild(Quiet(argv), 280s);
    }
    ~Installation() { Purge(); }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const testsupport::ProgramResult& Install() const { return m_install; }
    testsupport::ProgramResult Remove(const char* action) {
        return RunChild(Quiet({kApt, action, "-y", "-q", "pinpost", "pinpostd", "pinpost-gui"}),
                        280s);
    }
    void Purge() {
        if (!m_purged)
            Remove("purge");
        m_purged = true;
    }

private:
    static std::vector<std::string> Quiet(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"/usr/bin/env", "DEBIAN_FRONTEND=noninteractive"});
        return argv;
    }
    testsupport::ProgramResult m_install;
    bool m_purged = false;
};

std::vector<std::string> FilesOf(const char* package) {
    const auto listed = RunChild({"/usr/bin/dpkg", "-L", package}, 30s);
    std::vector<std::string> files;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && !fs::is_directory(fs::symlink_status(line)))
            files.push_back(line);
    return files;
}

TEST(InstalledPackages, InstallEnablesTheUnitAndPurgeLeavesNothingBehind) {
    if (const std::string why = WhyNotInstall(); !why.empty())
        GTEST_SKIP() << why;
    const auto before = Snapshot(kWatched);
    Installation installed;
    ASSERT_EQ(installed.Install().status, 0) << installed.Install().output;

    std::vector<std::string> files;
    for (const char* package : kPackages) {
        SCOPED_TRACE(package);
        const auto held = FilesOf(package);
        EXPECT_FALSE(held.empty());
        files.insert(files.end(), held.begin(), held.end());
    }
    EXPECT_NE(std::find(files.begin(), files.end(), "/usr/bin/pinpost"), files.end());
    for (const auto& file : files)
        EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file;
    // Enabled by the maintainer scripts, not by a file of the package.
    ASSERT_TRUE(fs::is_symlink(kEnablingLink));
    EXPECT_TRUE(fs::equivalent(kEnablingLink, "/usr/lib/systemd/user/pinpostd.service"));
    EXPECT_EQ(std::find(files.begin(), files.end(), kEnablingLink), files.end());

    // Removed: every file of the packages is gone; the administrator's enabling choice is kept,
    // as Debian keeps configuration until the purge.
    const auto removed = installed.Remove("remove");
    EXPECT_EQ(removed.status, 0) << removed.output;
    for (const auto& file : files)
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    EXPECT_TRUE(fs::is_symlink(kEnablingLink));

    // Purged: the machine is as it was.
    installed.Purge();
    EXPECT_FALSE(fs::exists(fs::symlink_status(kEnablingLink)));
    const auto after = Snapshot(kWatched);
    std::vector<std::string> left, lost;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(left));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(lost));
    EXPECT_EQ(left, std::vector<std::string>{}) << "left behind";
    EXPECT_EQ(lost, std::vector<std::string>{}) << "taken away";
}

// An unprivileged account of the test's own, with its home in the test's folder; deleted again
// at the end.
class TestUser {
public:
    TestUser(const std::string& name, const fs::path& home) : m_name(name), m_home(home) {
        // Left by a run that was killed: only then is an account of this name there.
        if (::getpwnam(name.c_str()) != nullptr)
            RunChild({"/usr/sbin/userdel", name}, 30s);
        m_made = RunChild({"/usr/sbin/useradd", "--no-create-home", "--home-dir", home.string(),
                           "--shell", "/usr/sbin/nologin", "--user-group", name},
                          30s)
                     .status == 0;
        const passwd* entry = ::getpwnam(name.c_str());
        m_made = m_made && entry != nullptr;
        if (!m_made)
            return;
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
        fs::create_directories(home);
        m_made = ::chown(home.c_str(), m_uid, m_gid) == 0 && ::chmod(home.c_str(), 0700) == 0;
    }
    ~TestUser() {
        if (::getpwnam(m_name.c_str()) != nullptr)
            RunChild({"/usr/sbin/userdel", m_name}, 30s);
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    bool Made() const { return m_made; }
    const std::string& Name() const { return m_name; }
    fs::path Data() const { return m_home / ".local/share/pinpost"; }

    // `argv` run as this user in a login-like environment (what the user unit gives), its
    // standard error with its output.
    std::vector<std::string> As(std::vector<std::string> argv) const {
        std::vector<std::string> wrapped = {
            "/usr/bin/setpriv", "--reuid=" + std::to_string(m_uid),
            "--regid=" + std::to_string(m_gid), "--clear-groups", "/usr/bin/env", "-i",
            "HOME=" + m_home.string(), "USER=" + m_name, "PATH=/usr/bin:/bin",
            // What the installed unit sets (Environment=PINPOST_DATA=%h/.local/share/pinpost).
            "PINPOST_DATA=" + Data().string(), "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

private:
    std::string m_name;
    fs::path m_home;
    bool m_made = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// The installed unit's program for `user`, up to "pinpostd: ready" or its end; its lines.
std::string StartSession(ChildProcess& session) {
    std::string said;
    while (const auto line = session.ReadLine(15s)) {
        said += *line + "\n";
        if (*line == "pinpostd: ready")
            break;
    }
    return said;
}

// The names `user`'s store holds, from pinpostd export (the Common Output Format's rrname).
std::string StoreOf(const TestUser& user) {
    return RunChild(user.As({"/usr/bin/pinpostd", "export", "--store",
                             (user.Data() / "pdns.sqlite").string()}),
                    30s)
        .output;
}

TEST(InstalledPackages, TwoUsersNeverShareAStoreAndTheSecondIsToldWhy) {
    if (const std::string why = WhyNotInstall(); !why.empty())
        GTEST_SKIP() << why;
    testsupport::TestFolder folder("pinpost-users");
    ::chmod(folder.Root().c_str(), 0755);
    Installation installed;
    ASSERT_EQ(installed.Install().status, 0) << installed.Install().output;
    TestUser first("pinposttest1", folder.Root() / "home1");
    TestUser second("pinposttest2", folder.Root() / "home2");
    ASSERT_TRUE(first.Made() && second.Made()) << "useradd failed";

    // Each user looks up a name of their own; the hosts file answers both.
    char hostName[256] = {};
    ASSERT_EQ(::gethostname(hostName, sizeof hostName - 1), 0);
    const std::string firstTarget = "localhost";
    const std::string secondTarget = hostName;
    ASSERT_NE(firstTarget, secondTarget);

    {
        ChildProcess firstSession(first.As({"/usr/libexec/pinpost/pinpostd-session"}));
        const std::string said = StartSession(firstSession);
        ASSERT_NE(said.find("pinpostd: ready"), std::string::npos) << said;

        // The second user's own pinpostd finds the addresses held, says by whom, and stops
        // with the status the unit does not restart on.
        const auto refused = RunChild(second.As({"/usr/libexec/pinpost/pinpostd-session"}), 30s);
        EXPECT_EQ(refused.status, 75) << refused.output;
        EXPECT_NE(
            refused.output.find("127.0.80.1:8080 is held by a program of user pinposttest1 (uid "),
            std::string::npos)
            << refused.output;

        // The first user's pinpostd answers its user and refuses the second's lookup, saying why.
        const auto own = RunChild(first.As({"/usr/bin/pinpost", "--json", firstTarget}), 60s);
        EXPECT_EQ(own.status, 0) << own.output;
        const auto other = RunChild(second.As({"/usr/bin/pinpost", "--json", secondTarget}), 60s);
        EXPECT_NE(other.status, 0) << other.output;
        EXPECT_NE(other.output.find("403 Forbidden (another user's pinpostd)"), std::string::npos)
            << other.output;
        firstSession.Signal(SIGTERM);
        EXPECT_EQ(firstSession.Wait(15s), 0);
    }
    // Once the first user's session has ended, the second's pinpostd starts and learns theirs.
    {
        ChildProcess secondSession(second.As({"/usr/libexec/pinpost/pinpostd-session"}));
        const std::string said = StartSession(secondSession);
        ASSERT_NE(said.find("pinpostd: ready"), std::string::npos) << said;
        const auto own = RunChild(second.As({"/usr/bin/pinpost", "--json", secondTarget}), 60s);
        EXPECT_EQ(own.status, 0) << own.output;
        secondSession.Signal(SIGTERM);
        EXPECT_EQ(secondSession.Wait(15s), 0);
    }

    const std::string firstStore = StoreOf(first);
    const std::string secondStore = StoreOf(second);
    const auto holds = [](const std::string& store, const std::string& name) {
        return store.find("\"rrname\":\"" + name + "\"") != std::string::npos;
    };
    EXPECT_TRUE(holds(firstStore, firstTarget)) << firstStore;
    EXPECT_FALSE(holds(firstStore, secondTarget)) << firstStore;
    EXPECT_TRUE(holds(secondStore, secondTarget)) << secondStore;
    EXPECT_FALSE(holds(secondStore, firstTarget)) << secondStore;

    // Each user's folder and store are theirs alone.
    for (const TestUser* user : {&first, &second}) {
        SCOPED_TRACE(user->Name());
        struct stat status {};
        ASSERT_EQ(::stat(user->Data().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat((user->Data() / "pdns.sqlite").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
}

} // namespace
} // namespace pinpost::e2e
