// What pinpostapp answers before the window: help, version and the missing display, chosen from
// the arguments and the environment, and as the real program prints them with no display at all.

#include "WithoutWindow.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using pinpost::ui::AnswerWithoutWindow;

// Tests the same decision at two levels. The table cases call ChooseAnswerWithoutWindow inside the
// test process, with arguments and an environment taken from an AnswerCase, so no real variable
// affects them. The WithoutDisplayTest cases start the built program through RunWithoutDisplay,
// which strips the display variables and collects the exit status and both output streams in an
// Outcome. A new kind of answer needs a row in the table and, if it prints something, a run of the
// program as well.
struct AnswerCase {
    const char* name;
    std::vector<std::string_view> arguments;
    std::map<std::string, std::string> environment;
    AnswerWithoutWindow answer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase; failures then show the case name instead of raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class ChooseAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ChooseAnswerTest, FollowsArgumentsAndEnvironment) {
    const AnswerCase& c = GetParam();
    // Behaves like getenv: null for a variable that is not set, and an empty string for one set to
    // nothing. NoDisplay and EmptyDisplays rely on that difference. The pointer goes into the
    // case's own map, so it stays valid during the call.
    const auto lookup = [&c](const char* name) -> const char* {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(pinpost::ui::ChooseAnswerWithoutWindow(c.arguments, lookup), c.answer);
}

// The lambda at the end turns each case name into part of the test name, so names must be unique
// and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseAnswerTest,
    ::testing::Values(
        // Either display starts the window.
        AnswerCase{"X11", {}, {{"DISPLAY", ":0"}}, AnswerWithoutWindow::None},
        AnswerCase{"Wayland", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, AnswerWithoutWindow::None},
        // Neither, or both empty: no display.
        AnswerCase{"NoDisplay", {}, {}, AnswerWithoutWindow::NoDisplay},
        AnswerCase{"EmptyDisplays",
                   {},
                   {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
                   AnswerWithoutWindow::NoDisplay},
        // A platform the user named is Qt's to start, offscreen among them.
        AnswerCase{"PlatformFromEnvironment",
                   {},
                   {{"QT_QPA_PLATFORM", "offscreen"}},
                   AnswerWithoutWindow::None},
        AnswerCase{"PlatformArgument", {"-platform", "offscreen"}, {}, AnswerWithoutWindow::None},
        AnswerCase{"PlatformArgumentLong", {"--platform", "vnc"}, {}, AnswerWithoutWindow::None},
        // Help and version need no display and win over a display and a platform.
        AnswerCase{"Help", {"--help"}, {}, AnswerWithoutWindow::Help},
        AnswerCase{"HelpShort", {"-h"}, {}, AnswerWithoutWindow::Help},
        AnswerCase{"HelpWithDisplay", {"--help"}, {{"DISPLAY", ":0"}}, AnswerWithoutWindow::Help},
        AnswerCase{"HelpAfterPlatform",
                   {"-platform", "offscreen", "--help"},
                   {},
                   AnswerWithoutWindow::Help},
        AnswerCase{"Version", {"--version"}, {}, AnswerWithoutWindow::Version},
        AnswerCase{"VersionWithPlatform",
                   {"--version"},
                   {{"QT_QPA_PLATFORM", "offscreen"}},
                   AnswerWithoutWindow::Version},
        // Anything else is left to Qt, as before.
        AnswerCase{"OtherArgument", {"--helpful"}, {{"DISPLAY", ":0"}}, AnswerWithoutWindow::None},
        AnswerCase{"OtherArgumentNoDisplay", {"-x"}, {}, AnswerWithoutWindow::NoDisplay}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// The defaults describe a run that did not succeed, so an Outcome returned early cannot pass for a
// normal exit with status 0.
struct Outcome {
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

// The real pinpostapp with no display and no platform named.
Outcome RunWithoutDisplay(const QStringList& arguments) {
    // Starts from the full environment, so the child keeps the other settings it may need to load
    // and run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value set for the test process would be inherited and count as a
    // platform the user named.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PINPOST_APP_PROGRAM), arguments);
    Outcome outcome;
    // False after 30 seconds, and also when the program could not be started.
    outcome.finished = process.waitForFinished(30000);
    if (!outcome.finished) {
        // The second wait lets the killed child end before process is destroyed. The caller sees
        // finished as false and the other fields at their defaults.
        process.kill();
        process.waitForFinished(30000);
        return outcome;
    }
    outcome.exitStatus = process.exitStatus();
    outcome.exitCode = process.exitCode();
    outcome.standardOutput = process.readAllStandardOutput().toStdString();
    outcome.standardError = process.readAllStandardError().toStdString();
    return outcome;
}

TEST(WithoutDisplayTest, SaysItNeedsAGraphicalSessionInOneLineAndEndsWithStatusOne) {
    const Outcome outcome = RunWithoutDisplay({});
    // Stops the test here, since the checks below would only compare default values.
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    // Compared whole, so one more line on standard error, such as a Qt message, fails the test.
    EXPECT_EQ(outcome.standardError, "pinpostapp needs a graphical session (X11 or Wayland); for "
                                     "the command line use pinpost\n");
    EXPECT_EQ(outcome.standardOutput, "");
}

TEST(WithoutDisplayTest, HelpAndVersionNeedNoDisplay) {
    const Outcome help = RunWithoutDisplay({QStringLiteral("--help")});
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix; the full text
    // is printed when it fails.
    EXPECT_EQ(help.standardOutput.rfind("Usage: pinpostapp", 0), 0u) << help.standardOutput;
    EXPECT_NE(help.standardOutput.find("--version"), std::string::npos);
    EXPECT_EQ(help.standardError, "");

    const Outcome version = RunWithoutDisplay({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(version.exitCode, 0);
    // The literals are joined at compile time, so PINPOST_VERSION has to be a string literal, and
    // the output must be that single line.
    EXPECT_EQ(version.standardOutput, "pinpostapp " PINPOST_VERSION "\n");
    EXPECT_EQ(version.standardError, "");
}

} // namespace
