// The Dart format and clean-up run through the fake dart: which targets are
// formatted, the order of the steps and the states shown, failures cut to
// their short form, and a command stopped with its children at the limit.

#include "infra/process/safe_process_helper.h"
#include "services/ide/dart_cleanup_run.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_tool_bin.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Records what the run asks of its surroundings. The coroutines finish without suspending, so each
// list keeps the order of the calls. States and calls go to separate lists, so the order between a
// state and a call isn't recorded.
class RecordingSteps final : public DartCleanupSteps {
public:
    QCoro::Task<void> reportProgress(DartCleanupProgress progress) override
    {
        shown.append(progress);
        co_return;
    }
    QCoro::Task<void> syncFilesToSession(QString, QStringList dartFiles) override
    {
        events << QStringLiteral("sync ") + dartFiles.join(u',');
        co_return;
    }
    QCoro::Task<void> refreshFromDisk() override
    {
        events << QStringLiteral("refresh");
        co_return;
    }
    void projectChanged() override { events << QStringLiteral("changed"); }

    QList<DartCleanupProgress> shown;
    QStringList events;
};

// A missing file reads as empty text. The timeout test relies on that when it polls for a pid file
// that the fake command has yet to write.
QString readCleanupLog(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each test gets its own fixture object, and so a new project folder and a new scratch folder. The
// command log lies in the scratch folder, which keeps it out of the project that is being
// formatted.
class DartCleanup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The locator is set through a static call and outlives the fixture, so TearDown has to
        // clear it again. TearDown also runs when an ASSERT ends a test early.
        OrvaneShellEnvironmentHelper::setLocatorForTesting(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/which"));
        m_tools.addFlutterSdk();
        m_tools.setEnv("FAKE_WHICH_flutter", (m_tools.folder() + QStringLiteral("/flutter")).toUtf8());
        m_tools.setEnv("FAKE_DART_LOG", log().toUtf8());
    }
    void TearDown() override { OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt); }

    QString root() const { return m_project.path(); }
    QString log() const { return m_scratch.filePath(QStringLiteral("dart.log")); }

    FakeToolBin m_tools;
    QTemporaryDir m_project;
    QTemporaryDir m_scratch;
};

TEST_F(DartCleanup, FormatsTheSourceFoldersInOrderElseTheDartFilesElseFails)
{
    // With nothing to format, the run ends in an error before its first command. The missing log
    // file proves that, since an existing but empty one would read the same through
    // readCleanupLog.
    EXPECT_TRUE(runTask(DartCleanupRun::formatTargets(root())).isEmpty());
    RecordingSteps none;
    const std::optional<DartCleanupProgress> failed = runTask(DartCleanupRun::run(root(), none));
    EXPECT_EQ(failed, DartCleanupProgress::error(QStringLiteral("No Dart files found to format.")));
    EXPECT_FALSE(QFile::exists(log())) << "no command ran";

    writeTreeFile(root() + QStringLiteral("/main.dart"), "void main() {}\n");
    writeTreeFile(root() + QStringLiteral("/README.md"), "");
    // Without a source folder the Dart files themselves are the targets, and README.md is left
    // out.
    EXPECT_EQ(runTask(DartCleanupRun::formatTargets(root())), QStringList{"main.dart"});

    writeTreeFile(root() + QStringLiteral("/test/a_test.dart"), "");
    writeTreeFile(root() + QStringLiteral("/lib/a.dart"), "");
    // Once source folders exist they replace the single files, so main.dart is no longer named.
    // The order is fixed: lib comes first although test was written before it.
    EXPECT_EQ(runTask(DartCleanupRun::formatTargets(root())), (QStringList{"lib", "test"}));
}

TEST_F(DartCleanup, FormatsThenFixesThenHandsTheFilesOn)
{
    writeTreeFile(root() + QStringLiteral("/lib/a.dart"), "");
    writeTreeFile(root() + QStringLiteral("/lib/b.dart"), "");
    writeTreeFile(root() + QStringLiteral("/test/a_test.dart"), "");
    writeTreeFile(root() + QStringLiteral("/pubspec.yaml"), "");
    RecordingSteps steps;
    const std::optional<DartCleanupProgress> ended = runTask(DartCleanupRun::run(root(), steps));
    // The count is of Dart files, so pubspec.yaml isn't in it: two under lib and one under test
    // make 3.
    EXPECT_EQ(ended, DartCleanupProgress::success(3));
    // The log holds one line per command. Formatting is given folders, while the later sync is
    // given the single files.
    EXPECT_EQ(readCleanupLog(log()), QStringLiteral("format lib test\nfix --apply\n"));
    // The format step reports no state through the steps; the first one shown is fixing. The final
    // success is both reported here and returned to the caller.
    EXPECT_EQ(steps.shown, (QList<DartCleanupProgress>{DartCleanupProgress::fixing(), DartCleanupProgress::syncing(),
                                                        DartCleanupProgress::success(3)}));
    // The order matters to whoever implements the steps: files are synced in one call, with paths
    // relative to the project, then the view is refreshed from disk, and last the project is told
    // of the change.
    EXPECT_EQ(steps.events, (QStringList{"sync lib/a.dart,lib/b.dart,test/a_test.dart", "refresh", "changed"}));
    EXPECT_EQ(DartCleanupProgress::success(3).view().title, QStringLiteral("Cleanup complete"));
    EXPECT_EQ(DartCleanupProgress::success(3).detail(), QStringLiteral("Formatted and cleaned up 3 Dart file(s)."));
    EXPECT_EQ(DartCleanupProgress::success(0).detail(), QStringLiteral("No Dart files needed changes."));
}

TEST_F(DartCleanup, AFailingCommandStopsTheRunWithItsShortenedOutput)
{
    // The result is filled by position: exit code, standard output, standard error. The exit code
    // appears in the message just when both streams are blank.
    struct Row {
        const char* name;
        ProcessResult result;
        QString expected;
    };
    const QString longText(500, u'x');
    const QList<Row> rows{
        {"silent", {3, QStringLiteral("  \n"), QString()}, QStringLiteral("Dart command failed (exit 3).")},
        {"both streams", {1, QStringLiteral("out\n"), QStringLiteral("err")}, QStringLiteral("out\n\nerr")},
        {"exactly 240", {1, QString(240, u'y'), QString()}, QString(240, u'y')},
        {"500 characters", {1, longText, QString()}, QString(237, u'x') + QStringLiteral("…")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DartCleanupRun::commandOutput(row.result), row.expected) << row.name;

    writeTreeFile(root() + QStringLiteral("/lib/a.dart"), "");
    const QString output = m_scratch.filePath(QStringLiteral("out.txt"));
    writeTreeFile(output, longText.toUtf8());
    // The same long text now goes through a whole run: the fake prints the file and exits with 65.
    // The message is the shortened text without the exit code, because there was output to show.
    m_tools.setEnv("FAKE_DART_OUTPUT", output.toUtf8());
    m_tools.setEnv("FAKE_DART_EXIT", "65");
    RecordingSteps steps;
    const std::optional<DartCleanupProgress> ended = runTask(DartCleanupRun::run(root(), steps));
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->phase, DartCleanupPhase::error);
    EXPECT_EQ(ended->errorMessage, QString(237, u'x') + QStringLiteral("…"));
    EXPECT_EQ(readCleanupLog(log()), QStringLiteral("format lib\n")) << "dart fix never ran";
    EXPECT_EQ(ended->view().percentLabel, QStringLiteral("Failed"));
    // error() takes the "StateError: " prefix off the message.
    EXPECT_EQ(DartCleanupProgress::error(QStringLiteral("StateError: gone")).errorMessage, QStringLiteral("gone"));
}

TEST_F(DartCleanup, ACommandPastItsLimitIsStoppedWithItsChildrenAndASecondRunWaitsItsTurn)
{
    writeTreeFile(root() + QStringLiteral("/lib/a.dart"), "");
    const QString childPid = m_scratch.filePath(QStringLiteral("child.pid"));
    m_tools.setEnv("FAKE_DART_SLEEP", "600");
    m_tools.setEnv("FAKE_DART_TREE_PIDFILE", childPid.toUtf8());
    // The limit is measured on a fake clock, so the test passes 120 seconds without waiting for
    // them.
    FakeClock clock;
    FakeClockScope scope(clock);
    RecordingSteps steps;
    RecordingSteps second;
    const std::optional<DartCleanupProgress> ended =
        runTaskWaiting(DartCleanupRun::run(root(), steps), [&](const bool& done) {
            // The clock must not move before the child has written its pid. Otherwise the command
            // could be stopped before it has a child, and the check below would have no process to
            // look at.
            if (!processEventsWhile([&] { return readCleanupLog(childPid).trimmed().isEmpty(); }))
                return false;
            EXPECT_TRUE(DartCleanupRun::isRunning());
            // While one run is going, another returns at once with no value and calls none of its
            // steps, which is why second.shown stays empty.
            EXPECT_EQ(runTask(DartCleanupRun::run(root(), second)), std::nullopt);
            clock.advance(DartCleanupRun::commandLimit);
            return processEventsWhile([&] {
                // Timers set after the limit has passed also need this clock to move, so it is
                // stepped on until the run is done.
                clock.advance(std::chrono::milliseconds(100));
                return !done;
            });
        });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->phase, DartCleanupPhase::error);
    EXPECT_TRUE(ended->errorMessage.contains(QStringLiteral("timed out after 120s"))) << ended->errorMessage.toStdString();
    const pid_t child = pid_t(readCleanupLog(childPid).trimmed().toLongLong());
    // Text that is no number converts to 0, and kill() with pid 0 addresses the test's own process
    // group, so this check must come before the next line.
    ASSERT_GT(child, 0);
    // Signal 0 sends nothing and just asks whether the process exists. A killed process keeps its
    // pid until it is reaped, so the check polls until the call fails.
    EXPECT_TRUE(processEventsWhile([&] { return ::kill(child, 0) == 0; })) << "the sleeping child was stopped too";
    EXPECT_TRUE(second.shown.isEmpty());
    // Ending in an error has to release the running state too, or later runs in this process would
    // be turned away.
    EXPECT_FALSE(DartCleanupRun::isRunning());
}

} // namespace
