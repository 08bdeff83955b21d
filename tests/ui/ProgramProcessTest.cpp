// The program as a process: its exit status after a close request and after a failed start.
// Both builds are the real entry point with one test-only hook each (see app/CMakeLists.txt).

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kProcessTimeoutMs = 30000;

// A home, configuration, cache, data, state and runtime folder of its own for the child, so
// that anything it writes would show.
struct ChildHome {
    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    ChildHome() {
        const QStringList folders{"home", "config", "cache", "data", "state", "runtime", "work"};
        for (const QString& folder : folders)
            QDir(root.path()).mkpath(folder);
        QFile::setPermissions(root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        environment.insert("XDG_CACHE_HOME", root.filePath("cache"));
        environment.insert("XDG_DATA_HOME", root.filePath("data"));
        environment.insert("XDG_STATE_HOME", root.filePath("state"));
        environment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    }

    QStringList FilesWritten() const {
        QStringList files;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The font library may refresh its shared cache for any program that draws text;
            // that is the system's doing, not the program's.
            if (!file.startsWith(root.filePath("cache/fontconfig/")))
                files << file;
        }
        return files;
    }
};

struct Outcome {
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

Outcome RunInChildHome(const QString& program, ChildHome& home) {
    QProcess process;
    process.setProcessEnvironment(home.environment);
    process.setWorkingDirectory(home.root.filePath("work"));
    process.start(program, {});
    Outcome outcome;
    outcome.finished = process.waitForFinished(kProcessTimeoutMs);
    if (!outcome.finished) {
        process.kill();
        process.waitForFinished(kProcessTimeoutMs);
        return outcome;
    }
    outcome.exitStatus = process.exitStatus();
    outcome.exitCode = process.exitCode();
    outcome.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    outcome.standardError = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

TEST(ProgramProcessTest, ClosingTheMainWindowEndsWithStatusZeroAndWritesNothing) {
    ChildHome home;
    ASSERT_TRUE(home.root.isValid());
    const Outcome outcome = RunInChildHome(QStringLiteral(PINPOST_AUTOCLOSE_PROGRAM), home);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, QString());
    EXPECT_EQ(home.FilesWritten(), QStringList());
}

TEST(ProgramProcessTest, FailureBeforeTheEventLoopShowsApplicationErrorAndEndsWithStatusOne) {
    ChildHome home;
    ASSERT_TRUE(home.root.isValid());
    const Outcome outcome = RunInChildHome(QStringLiteral(PINPOST_FAILSTART_PROGRAM), home);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    // The box as its Ctrl+C copy gives it: caption, text, button.
    const QRegularExpression box(QStringLiteral(
        "-{27}\\nApplication Error\\n-{27}\\n"
        "Exception Exception in module pinpostapp_failstart at [0-9A-F]{8}\\.\\r\\n"
        "Start-up failure forced by the test build\\.\\r\\n\\n-{27}\\nOK\\n-{27}\\n"));
    EXPECT_TRUE(box.match(outcome.standardError).hasMatch()) << outcome.standardError.toStdString();
}

} // namespace
