/*
 * Follows a manifest save through DependencyAssistHelper to the package tool's run, using a fake
 * clock, fake flutter and npm programs, and neighbours that record instead of acting. A save
 * starts a two-second quiet period; when it ends the tool runs, its output is logged and a success
 * restarts language servers. The helper is reached through static calls, so the fixture resets it
 * before and after each test. Tests move the time themselves, by advancing the clock or through
 * settle and run, and must also let the event loop turn before a started run shows its effects.
 */
#include "services/ide/dependency_assist_helper.h"

#include "infra/locale/get_storage_helper.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "services/runtime/orvane_shell_environment_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_node_bin.h"
#include "support/fake_tool_bin.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace {

// ORVANE_TEST_FIXTURES has to expand to a string literal, because it is joined to "/bin" at
// compile time.
const QString fixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");
// Expected both in the logged command lines and in the arguments npm receives, so the order and
// spacing here must match the helper's exactly.
const QString npmFlags = QStringLiteral("--no-audit --no-fund --loglevel=error");

class RecordingNeighbours final : public DependencyAssistNeighbours {
public:
    // The store of the projects' answers, in a folder of its own.
    QTemporaryDir storeFolder;
    // Built from the folder's path, so it must stay declared after storeFolder: members are
    // constructed in the order they are declared.
    GetStorageHelper storage{storeFolder.path()};
    QStringList lines;
    QList<QStringList> restarts;
    // What the question answers, in turn; none once they run out.
    std::deque<std::optional<bool>> answers;
    // Counts each question, including those that get no answer, so a test can tell a remembered
    // answer from a repeated question.
    int asked = 0;

    void log(const QString& line) override { lines << line; }
    GetStorageHelper& localStore() override { return storage; }
    QCoro::Task<void> restartServers(QStringList serverIds) override
    {
        restarts << serverIds;
        co_return;
    }
    QCoro::Task<std::optional<bool>> confirmNpmInstall(QString) override
    {
        ++asked;
        // Stays empty once the queue has run out, which stands for a question that could not be
        // put; that is different from an answer of false.
        std::optional<bool> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
};

class DependencyAssistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store has to be ready before the helper is given the neighbours that hand it out. If
        // the check below fails, the rest of SetUp and the test body are skipped, but TearDown
        // still runs.
        runTask(neighbours->storage.init());
        ASSERT_TRUE(neighbours->storage.isReady());
        DependencyAssistHelper::Testing::reset();
        DependencyAssistHelper::setNeighbours(neighbours);
        // Program lookup goes through the fixture's own "which", and the variable set below names
        // the fake flutter for it, so the result does not depend on an SDK installed on the
        // machine.
        OrvaneShellEnvironmentHelper::setLocatorForTesting(fixtureBin + QStringLiteral("/which"));
        tools.addFlutterSdk();
        tools.setEnv("FAKE_WHICH_flutter", (tools.folder() + QStringLiteral("/flutter")).toUtf8());
        tools.setEnv("FAKE_NPM_LOG", npmLog().toUtf8());
        write("package.json", "{\"name\": \"site\"}\n");
        write("pubspec.yaml", "name: app\n");
    }
    void TearDown() override
    {
        DependencyAssistHelper::Testing::reset();
        // The locator is set through a static call and would otherwise carry over into later tests
        // in the same process.
        OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt);
        ProjectTrustStore::forgetProject(neighbours->storage, CursorProjectConfigHelper::trustKey(root()));
    }

    QString root() const { return project.path(); }
    QString npmLog() const { return work.filePath(QStringLiteral("npm.log")); }
    QString gate() const { return work.filePath(QStringLiteral("gate")); }
    // This key and npmKey must equal the ones the helper builds. With a wrong key, settle would
    // return true at once and the checks that nothing is waiting would pass without proving
    // anything.
    QString pubKey() const { return QStringLiteral("pub|") + root(); }
    QString npmKey() const { return QStringLiteral("npm|") + root(); }
    // Replaces the whole file, since WriteOnly truncates it. A failed open ends only this
    // function; a test body that called it would carry on with the old content.
    void write(const QString& path, const QByteArray& text)
    {
        QFile file(project.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Each npm run's arguments, one line per run.
    QStringList npmRuns() const
    {
        QFile file(npmLog());
        // The log does not exist until npm has run, so a file that cannot be opened counts as no
        // runs.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Only reports a save to the helper and leaves the disk alone; a test that needs new content
    // calls write first.
    void save(const QString& path, DependencyAssistWriter writer = DependencyAssistWriter::user)
    {
        DependencyAssistHelper::onProjectFileWritten(root(), path, writer);
    }
    // Drives the clock until the key is neither waiting nor running. It is also true when nothing
    // was ever scheduled, so callers still have to check what ran.
    bool settle(const QString& key)
    {
        return driveUntil(clock, [&] {
            return !DependencyAssistHelper::Testing::isWaiting(key) && !DependencyAssistHelper::Testing::isRunning(key);
        });
    }
    template <class T>
    T run(QCoro::Task<T> task)
    {
        // The clock is driven while the task is pending, so a command that waits on fake time can
        // finish instead of hanging.
        return runTaskWaiting(std::move(task), [&](bool& done) { return driveUntil(clock, [&] { return done; }); });
    }

    FakeClock clock;
    // Declared after the clock it refers to, so it is destroyed first and never outlives it.
    FakeClockScope clockScope{clock};
    FakeToolBin tools;
    FakeNodeBin node;
    QTemporaryDir project;
    // Holds the npm log and the gate file, keeping both out of the project folder under test.
    QTemporaryDir work;
    std::shared_ptr<RecordingNeighbours> neighbours = std::make_shared<RecordingNeighbours>();
};

} // namespace

TEST_F(DependencyAssistTest, SavesWithinTheQuietPeriodRunOnceTwoSecondsAfterTheLast)
{
    // The saves fall at 0, 1000 and 2900 ms, and each restarts the wait. The run is therefore due
    // at 4900 ms: nothing may be logged at 4899, and the last millisecond sets it off.
    save("pubspec.yaml");
    clock.advance(1000ms);
    save("pubspec.yaml");
    clock.advance(1900ms);
    save("pubspec.yaml");
    clock.advance(1999ms);
    EXPECT_TRUE(neighbours->lines.isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(settle(pubKey()));

    EXPECT_EQ(neighbours->lines.count(QStringLiteral("$ flutter pub get")), 1) << neighbours->lines.join('\n').toStdString();
    EXPECT_TRUE(neighbours->lines.contains(QStringLiteral("[get]")));
    EXPECT_EQ(neighbours->lines.last(), QStringLiteral("flutter pub get complete."));
    EXPECT_EQ(neighbours->restarts, QList<QStringList>({{"dart", "yaml"}}));
}

TEST_F(DependencyAssistTest, OnlyTheRootManifestsOfAnOpenProjectSchedule)
{
    // Near misses of the two manifests: subfolders with either kind of slash, another letter case,
    // another file and an added suffix.
    for (const char* path : {"functions/package.json", "example/pubspec.yaml", "example\\pubspec.yaml",
                             "Package.json", "lib/main.dart", "pubspec.yaml.bak"}) {
        save(path);
        EXPECT_FALSE(DependencyAssistHelper::Testing::isWaiting(pubKey())) << path;
        EXPECT_FALSE(DependencyAssistHelper::Testing::isWaiting(npmKey())) << path;
    }
    DependencyAssistHelper::onProjectFileWritten(QString(), QStringLiteral("pubspec.yaml"));
    EXPECT_FALSE(DependencyAssistHelper::Testing::isWaiting(QStringLiteral("pub|")));
    // Shows that a root manifest does schedule under this key, which gives the negative checks
    // above their meaning.
    save("package.json");
    EXPECT_TRUE(DependencyAssistHelper::Testing::isWaiting(npmKey()));
}

TEST_F(DependencyAssistTest, ToolOutputIsLoggedLineByLineWithoutCarriageReturnsThenTheOutcome)
{
    // Covers three cases at once: the carriage return is removed, the blank line is not logged and
    // the trailing spaces are cut.
    tools.setEnv("FAKE_NPM_STDOUT", "added 1 package\r\n\nfound 0 vulnerabilities  ");
    EXPECT_TRUE(run(DependencyAssistHelper::runNpmInstall(root())));
    EXPECT_EQ(neighbours->lines,
              QStringList({"$ npm install " + npmFlags, "added 1 package", "found 0 vulnerabilities",
                           "npm install " + npmFlags + " complete."}));
    EXPECT_EQ(neighbours->restarts, QList<QStringList>({{"typescript", "json"}}));

    neighbours->lines.clear();
    // Clears the output of the first run, which the fake npm would otherwise print again.
    tools.setEnv("FAKE_NPM_STDOUT", "");
    tools.setEnv("FAKE_NPM_STDERR", "ERR! missing script");
    tools.setEnv("FAKE_NPM_EXIT", "3");
    // The spaces around the name are trimmed before it is placed after "--".
    EXPECT_FALSE(run(DependencyAssistHelper::runNpmUninstall(root(), " lodash ")));
    EXPECT_EQ(neighbours->lines, QStringList({"$ npm uninstall " + npmFlags + " -- lodash", "ERR! missing script",
                                              "npm uninstall " + npmFlags + " -- lodash failed (exit 3)."}));
    EXPECT_EQ(neighbours->restarts.size(), 1) << "no restart after a failure";
}

TEST_F(DependencyAssistTest, NpmIsStoppedAfterSixHundredSeconds)
{
    // The gate file is never created in this test, so npm cannot finish by itself and only the
    // time limit can end the run.
    tools.setEnv("FAKE_NPM_WAIT_FOR", gate().toUtf8());
    bool done = false;
    bool succeeded = true;
    // The lambda is kept in a named variable because its coroutine reads the captures from the
    // lambda object after it suspends; a temporary would be gone by then.
    auto wrapper = [&]() -> QCoro::Task<void> {
        auto running = DependencyAssistHelper::runNpmInstall(root());
        succeeded = co_await running;
        done = true;
    };
    auto task = wrapper();
    // Waits until npm has logged its arguments, so the clock is not moved before the process is
    // really running. The next steps reach 599 s, still running, and then 600 s.
    ASSERT_TRUE(processEventsWhile([&] { return npmRuns().isEmpty(); }));
    clock.advance(599s);
    drainEvents();
    EXPECT_FALSE(done);
    clock.advance(1s);
    ASSERT_TRUE(driveUntil(clock, [&] { return done; }, 6s));
    EXPECT_FALSE(succeeded);
    ASSERT_FALSE(neighbours->lines.isEmpty());
    EXPECT_TRUE(neighbours->lines.last().startsWith("npm install " + npmFlags + " failed: "))
        << neighbours->lines.last().toStdString();
    EXPECT_TRUE(neighbours->lines.last().endsWith("timed out after 600s")) << neighbours->lines.last().toStdString();
}

TEST_F(DependencyAssistTest, TypedPackageNamesNeverBecomeOptions)
{
    struct Row {
        std::function<QCoro::Task<bool>()> command;
        QString refusal;
    };
    const QString leading = QStringLiteral(" failed: a package name cannot start with \"-\".");
    // " -g" shows that the dash is looked for after trimming, and the name made of spaces that a
    // trimmed name may not be empty. A refusal is the only line logged: no command line comes
    // before it.
    const Row refused[] = {
        {[&] { return DependencyAssistHelper::runNpmInstall(root(), QStringLiteral("--prefix=/tmp")); },
         "npm install" + leading},
        {[&] { return DependencyAssistHelper::runNpmUninstall(root(), QStringLiteral(" -g")); }, "npm uninstall" + leading},
        {[&] { return DependencyAssistHelper::runPubAdd(root(), QStringLiteral("--directory=/")); },
         "flutter pub add" + leading},
        {[&] { return DependencyAssistHelper::runPubRemove(root(), QStringLiteral("   ")); },
         "flutter pub remove failed: no package name was given."},
    };
    for (const Row& row : refused) {
        neighbours->lines.clear();
        EXPECT_FALSE(run(row.command()));
        EXPECT_EQ(neighbours->lines, QStringList({row.refusal}));
    }
    EXPECT_TRUE(npmRuns().isEmpty());

    neighbours->lines.clear();
    EXPECT_TRUE(run(DependencyAssistHelper::runPubAdd(root(), QStringLiteral("provider"))));
    EXPECT_EQ(neighbours->lines.first(), QStringLiteral("$ flutter pub add -- provider"));
    // The fake flutter prints each argument in brackets, which proves that "--" and the name
    // arrive as separate arguments.
    EXPECT_TRUE(neighbours->lines.join('|').contains("[pub]|[add]|[--]|[provider]"));
    EXPECT_TRUE(run(DependencyAssistHelper::runNpmInstall(root(), QStringLiteral(" lodash "))));
    EXPECT_EQ(npmRuns(), QStringList({"install " + npmFlags + " -- lodash"}));
}

TEST_F(DependencyAssistTest, ASaveDuringARunQueuesOneFollowUpRun)
{
    tools.setEnv("FAKE_NPM_WAIT_FOR", gate().toUtf8());
    save("package.json");
    clock.advance(2s);
    drainEvents();
    ASSERT_TRUE(DependencyAssistHelper::Testing::isRunning(npmKey()));
    // Each save gets its full quiet period while the first run is still held at the gate, so three
    // runs fall due and must merge into one follow-up.
    for (int i = 0; i < 3; ++i) {
        save("package.json");
        clock.advance(2s);
    }
    EXPECT_TRUE(DependencyAssistHelper::Testing::hasFollowUp(npmKey()));
    // Creating the empty file releases the held npm. It stays in place, so the follow-up run
    // passes the gate without waiting.
    QFile(gate()).open(QIODevice::WriteOnly);
    ASSERT_TRUE(settle(npmKey()));

    EXPECT_EQ(npmRuns(), QStringList({"install " + npmFlags, "install " + npmFlags})) << "one follow-up, no overlap";
    EXPECT_EQ(neighbours->lines.count(QStringLiteral("$ npm install")), 2);
}

TEST_F(DependencyAssistTest, AClosedProjectDropsItsWaitingRunAndFollowUp)
{
    save("pubspec.yaml");
    clock.advance(1s);
    // Cancelled one second into the quiet period; the five seconds after it would have been ample
    // for the run to start.
    DependencyAssistHelper::cancelPending(root());
    clock.advance(5s);
    drainEvents();
    EXPECT_TRUE(neighbours->lines.isEmpty());

    tools.setEnv("FAKE_NPM_WAIT_FOR", gate().toUtf8());
    save("package.json");
    clock.advance(2s);
    drainEvents();
    save("package.json");
    clock.advance(2s);
    ASSERT_TRUE(DependencyAssistHelper::Testing::hasFollowUp(npmKey()));
    // Drops the follow-up but leaves the run in progress alone: npm still finishes once the gate
    // opens, and the log holds that single run.
    DependencyAssistHelper::cancelPending(root());
    QFile(gate()).open(QIODevice::WriteOnly);
    ASSERT_TRUE(settle(npmKey()));
    EXPECT_EQ(npmRuns().size(), 1);
}

TEST_F(DependencyAssistTest, AnAgentsManifestInstallsOnlyWithTheProjectsConsentForThatContent)
{
    const auto agentSave = [&] {
        save("package.json", DependencyAssistWriter::agent);
        clock.advance(2s);
        return settle(npmKey());
    };
    // The question could not be put: nothing runs and nothing is recorded.
    ASSERT_TRUE(agentSave());
    // Declined: nothing runs, and the same content is not asked about again.
    neighbours->answers = {false};
    // The first of these two calls takes the refusal from the queue and the second must not ask at
    // all. With the unanswered question before them that makes two; a forgotten refusal would make
    // it three.
    ASSERT_TRUE(agentSave());
    ASSERT_TRUE(agentSave());
    EXPECT_EQ(neighbours->asked, 2);
    EXPECT_TRUE(npmRuns().isEmpty());
    EXPECT_TRUE(neighbours->lines.isEmpty());

    // New content is a new question; agreed, it runs now and from then on.
    write("package.json", "{\"name\": \"site\", \"dependencies\": {\"lodash\": \"4\"}}\n");
    neighbours->answers = {true};
    // The first call asks and installs, the second installs on the remembered consent, so there
    // are two runs for one more question.
    ASSERT_TRUE(agentSave());
    ASSERT_TRUE(agentSave());
    EXPECT_EQ(neighbours->asked, 3);
    EXPECT_EQ(npmRuns().size(), 2);

    // The user's own save needs no question.
    write("package.json", "{\"name\": \"site\", \"private\": true}\n");
    // This content was never agreed to, yet the run goes ahead because the writer defaults to the
    // user: the runs rise to three while the questions stay at three.
    save("package.json");
    clock.advance(2s);
    ASSERT_TRUE(settle(npmKey()));
    EXPECT_EQ(neighbours->asked, 3);
    EXPECT_EQ(npmRuns().size(), 3);
}
