// The managed Next.js runtime and Three.js package: how the next command is
// launched, npm runs with their limits and progress, links into projects, the
// files the preview may serve, and the tarball unpacked in memory.

#include "infra/async/keyed_serial_queue.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"
#include "services/runtime/bundled_nextjs_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/bundled_threejs_helper.h"
#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/runtime_component_drivers.h"
#include "services/runtime/web_preview_managed_runtimes_of_toolchain.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_node_bin.h"
#include "support/fake_tool_bin.h"
#include "support/loopback_fixture_server.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// ORVANE_TEST_FIXTURES has to expand to a plain string literal, because it is joined to "/bin"
// while compiling.
const QString webFixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

// A file that cannot be opened reads as an empty string, the same as an empty file. That lets a
// test poll a log with contains() before the process has created it.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString linkTarget(const QString& path)
{
    // The error_code form does not throw. A path that is missing or is no symlink gives an empty
    // string, so the comparison fails with a message and the test is not aborted.
    std::error_code error;
    return QString::fromStdString(std::filesystem::read_symlink(path.toStdString(), error).string());
}

// Places what a finished install leaves in `modules` (a node_modules folder).
void writeRuntimeModules(const QString& modules, const QString& nextVersion = QStringLiteral("15.1.0"),
                         bool withGsap = true)
{
    // The files are stubs, since only their presence matters here, apart from the version in
    // next/package.json. @types/node is written but @types/react is not, which the linking test
    // relies on.
    writeTreeFile(modules + QStringLiteral("/next/dist/bin/next"), "#!/bin/sh\n");
    // %1 is filled in by arg(), so the default writes "version": "15.1.0", the value
    // installedVersion() is later expected to read back.
    writeTreeFile(modules + QStringLiteral("/next/package.json"),
                  QStringLiteral(R"({"name": "next", "version": "%1"})").arg(nextVersion).toUtf8());
    writeTreeFile(modules + QStringLiteral("/react/package.json"), "{}");
    writeTreeFile(modules + QStringLiteral("/react-dom/package.json"), "{}");
    writeTreeFile(modules + QStringLiteral("/typescript/package.json"), "{}");
    writeTreeFile(modules + QStringLiteral("/@types/node/package.json"), "{}");
    writeTreeFile(modules + QStringLiteral("/.bin/next"), "#!/bin/sh\n");
    // Without gsap the tree looks like an npm run that ended well but left the runtime incomplete.
    if (withGsap)
        writeTreeFile(modules + QStringLiteral("/gsap/package.json"), "{}");
}

// No node of the machine is found: the node finder tries only what a test
// gives it, and PATH lookups find nothing.
class WebRuntimes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty list means that there are no candidates at all, which differs from the
        // std::nullopt that TearDown uses to take the test's list away.
        BundledNodeHelper::setFixedCandidatesForTesting(QStringList{});
        // Probe results are cached across tests, so a node found by an earlier test has to be
        // forgotten here as well as in TearDown.
        BundledNodeHelper::clearProbeCacheForTesting();
        OrvaneShellEnvironmentHelper::setLocatorForTesting(webFixtureBin + QStringLiteral("/which"));
        // The runtime folders come from static helpers and not from the temporary folders below,
        // so files left by one test would change what the next one resolves. They are cleared on
        // both sides of each test.
        runTask(BundledNextJsHelper::clearManagedRuntime());
        runTask(BundledThreeJsHelper::clearManagedRuntime());
    }
    void TearDown() override
    {
        runTask(BundledNextJsHelper::clearManagedRuntime());
        runTask(BundledThreeJsHelper::clearManagedRuntime());
        OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt);
        BundledNodeHelper::setFixedCandidatesForTesting(std::nullopt);
        BundledNodeHelper::clearProbeCacheForTesting();
        // Tests change the process-wide settings instance, so it is reloaded before another test
        // reads it.
        AppSettings::reload();
    }

    QString project() const { return m_project.path(); }

    // Stands for the user's project. Logs, fake package trees and marker files go into m_scratch,
    // so they never appear as project content.
    QTemporaryDir m_project;
    QTemporaryDir m_scratch;
    // The installs into folders the helpers queue on.
    std::shared_ptr<KeyedSerialQueue> m_installs = std::make_shared<KeyedSerialQueue>();
};

TEST(NpmRunArguments, PutsTheScriptFirstAndTheRestAfterTheSeparator)
{
    struct Row {
        QStringList arguments;
        QStringList expected;
    };
    // An empty list falls back to the dev script. The "--" is added only when something follows
    // the script name; without it npm would take flags such as --port for itself and not hand them
    // to the script.
    const QList<Row> rows{
        {{}, {"run", "dev"}},
        {{"build"}, {"run", "build"}},
        {{"dev", "--port", "3851", "--hostname", "127.0.0.1"},
         {"run", "dev", "--", "--port", "3851", "--hostname", "127.0.0.1"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BundledNextJsHelper::npmRunArguments(row.arguments), row.expected) << row.arguments.join(u' ').toStdString();
}

TEST_F(WebRuntimes, CliLaunchTakesTheFirstOfTheSixWays)
{
    // The ways are tried in a fixed order, so each step below either adds something that wins over
    // what is there or removes the current winner to uncover the next way.
    const QStringList dev{"dev", "--port", "3851", "--hostname", "127.0.0.1"};
    const QString runtimeModules = BundledNextJsHelper::nodeModulesRoot();
    const QString nodePath = QStringLiteral("NODE_PATH");

    // No node, no launcher, no runtime, no npm or npx: nothing.
    EXPECT_FALSE(runTask(BundledNextJsHelper::resolveCliLaunch(dev, project())).has_value());

    // 3. The project's own launcher, without node.
    writeTreeFile(project() + QStringLiteral("/node_modules/.bin/next"), "#!/bin/sh\n");
    // The last field is the extra environment. The project's own launcher finds its packages in
    // the project, so it gets none.
    EXPECT_EQ(runTask(BundledNextJsHelper::resolveCliLaunch(dev, project())),
              (CliLaunch{project() + QStringLiteral("/node_modules/.bin/next"), dev, std::nullopt}));
    // The project's launcher wins over the runtime's, so it must be gone before the runtime's
    // launcher can be seen to be chosen.
    QFile::remove(project() + QStringLiteral("/node_modules/.bin/next"));

    // 4. The runtime's launcher with its NODE_PATH, without node.
    writeRuntimeModules(runtimeModules);
    // The runtime's packages lie outside the project tree, where Node's normal lookup from the
    // project would not reach them. NODE_PATH names their folder.
    const ProcessEnvironment runtimeEnvironment{{nodePath, runtimeModules}};
    EXPECT_EQ(runTask(BundledNextJsHelper::resolveCliLaunch({"build"}, project())),
              (CliLaunch{runtimeModules + QStringLiteral("/.bin/next"), {"build"}, runtimeEnvironment}));

    {
        // From here to the end of the block a node can be found. The runtime's .bin/next is still
        // in place, yet node with the script is now expected, so having node beats running a
        // launcher.
        FakeNodeBin bin;
        const QString node = bin.path(QStringLiteral("node"));
        // 2. node with the runtime's script and NODE_PATH.
        EXPECT_EQ(runTask(BundledNextJsHelper::resolveCliLaunch(dev, project())),
                  (CliLaunch{node, QStringList{runtimeModules + QStringLiteral("/next/dist/bin/next")} + dev,
                             runtimeEnvironment}));
        // 2. node with the project's own script, also without the runtime
        // (and then without NODE_PATH).
        runTask(BundledNextJsHelper::clearManagedRuntime());
        // With the runtime cleared just before, this script is the only Next.js left, and the
        // expected launch carries no NODE_PATH.
        writeTreeFile(project() + QStringLiteral("/node_modules/next/dist/bin/next"), "#!/bin/sh\n");
        EXPECT_EQ(runTask(BundledNextJsHelper::resolveCliLaunch(dev, project())),
                  (CliLaunch{node, QStringList{project() + QStringLiteral("/node_modules/next/dist/bin/next")} + dev,
                             std::nullopt}));
        // Takes away the last script and launcher, so only the package tools beside node remain.
        QDir(project() + QStringLiteral("/node_modules")).removeRecursively();
        // 5. npm beside node.
        EXPECT_EQ(runTask(BundledNextJsHelper::resolveCliLaunch(dev, project())),
                  (CliLaunch{bin.path(QStringLiteral("npm")), BundledNextJsHelper::npmRunArguments(dev), std::nullopt}));
        // 6. npx beside node when npm is not there.
        QFile::rename(bin.path(QStringLiteral("npm")), bin.path(QStringLiteral("npx")));
        const std::optional<CliLaunch> npx = runTask(BundledNextJsHelper::resolveCliLaunch(dev, project()));
        // --no-install keeps npx from fetching next from the registry when the project does not
        // have it.
        EXPECT_EQ(npx, (CliLaunch{bin.path(QStringLiteral("npx")), QStringList{"--no-install", "next"} + dev, std::nullopt}));
        // EXPECT_EQ above lets the test go on after a mismatch, so the optional is checked again
        // before it is dereferenced.
        ASSERT_TRUE(npx.has_value());
        EXPECT_FALSE(npx->runInShell);
    }
}

TEST_F(WebRuntimes, LinkingKeepsTheProjectsOwnPackagesAndRepairsStaleLinks)
{
    writeRuntimeModules(BundledNextJsHelper::nodeModulesRoot());
    const QString modules = project() + QStringLiteral("/node_modules");
    // A real folder with a marker in its manifest. If linking replaced it, both the symlink check
    // and the search for "own" below would notice.
    writeTreeFile(modules + QStringLiteral("/react/package.json"), R"({"name": "react", "own": true})");
    // The link's target does not exist. A plain exists() follows links and would report nothing
    // there, so the repair has to look at the link itself before it can put a new one in its
    // place.
    std::filesystem::create_directory_symlink("/old/runtime/react-dom", (modules + QStringLiteral("/react-dom")).toStdString());

    QStringList log;
    BundledNextJsHelper::linkBundledPackagesIntoProject(project(), [&log](const QString& line) { log << line; });
    // One summary line covers the whole run, however many packages were linked.
    EXPECT_EQ(log, QStringList{QStringLiteral("Linked Orvane bundled Next.js packages into project.\n")});
    const QString runtime = BundledNextJsHelper::nodeModulesRoot();
    EXPECT_FALSE(QFileInfo(modules + QStringLiteral("/react")).isSymLink());
    EXPECT_TRUE(readText(modules + QStringLiteral("/react/package.json")).contains(QStringLiteral("own")));
    EXPECT_EQ(linkTarget(modules + QStringLiteral("/react-dom")), runtime + QStringLiteral("/react-dom"));
    EXPECT_EQ(linkTarget(modules + QStringLiteral("/next")), runtime + QStringLiteral("/next"));
    EXPECT_EQ(linkTarget(modules + QStringLiteral("/@types/node")), runtime + QStringLiteral("/@types/node"));
    EXPECT_EQ(linkTarget(modules + QStringLiteral("/.bin/next")), runtime + QStringLiteral("/.bin/next"));
    // Packages the runtime lacks are left out.
    EXPECT_FALSE(QFileInfo::exists(modules + QStringLiteral("/@types/react")));

    // A second run finds everything in place.
    log.clear();
    BundledNextJsHelper::linkBundledPackagesIntoProject(project(), [&log](const QString& line) { log << line; });
    // The line is logged only when something changed, so an empty log shows that links already
    // pointing at the runtime are left alone.
    EXPECT_TRUE(log.isEmpty());
}

// Runs the npm step under the fake clock: npm waits for a file, so it stays
// running until the test lets it end or stops it.
class NpmInstallRun : public WebRuntimes {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it empties the candidate list, which would undo the next
        // line. m_bin is a member and is built before SetUp runs, so its node has to be named
        // again here.
        WebRuntimes::SetUp();
        BundledNodeHelper::setFixedCandidatesForTesting(QStringList{m_bin.path(QStringLiteral("node"))});
        // The log has a second use: its appearance tells start() that npm is running.
        m_tools.setEnv("FAKE_NPM_LOG", (m_scratch.path() + QStringLiteral("/npm.log")).toUtf8());
    }

    // Starts npmInstallPackages and waits until npm runs.
    void start(std::shared_ptr<RuntimeInstallCancelToken> token = nullptr)
    {
        // Set before the launch, because a process takes its environment when it starts.
        m_tools.setEnv("FAKE_NPM_WAIT_FOR", releaseFile().toUtf8());
        // The task is kept in the fixture, so the install can go on while the test body moves the
        // clock, without being awaited.
        m_task.emplace(run(this, token));
        // Waits on real events for a real process. Moving the fake clock earlier could use up the
        // time limit before npm had begun. A failed ASSERT leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(processEventsWhile([this] { return !QFileInfo::exists(m_scratch.path() + QStringLiteral("/npm.log")); }));
    }
    // A coroutine of its own (not a lambda's), so nothing it uses goes with
    // a closure.
    static QCoro::Task<void> run(NpmInstallRun* self, std::shared_ptr<RuntimeInstallCancelToken> token)
    {
        // Nobody awaits m_task, so an exception would be lost. It is stored, and failure() turns
        // it into text later.
        try {
            // Progress runs from 0.2 to 0.9. The end comes first in this call, whereas
            // easedFraction takes the start first.
            auto running = BundledNextJsHelper::npmInstallPackages(
                token, [self](const RuntimeInstallProgress& p) { self->m_progress << p; }, {"ci"},
                self->m_project.path(), 0.9, 0.2);
            co_await running;
        } catch (...) {
            self->m_error = std::current_exception();
        }
        // Reached after success and failure alike, and set after m_error, so once finish() returns
        // the result is settled.
        self->m_done = true;
    }
    void release() { writeTreeFile(releaseFile()); }
    // Call it only once npm can end, through release(), a time-out or a cancel; otherwise the wait
    // fails the test.
    void finish() { ASSERT_TRUE(processEventsUntil(m_done)); }
    // Rethrows the stored exception to reach its message by type. An empty string means that no
    // error was recorded, which is also the case while the install is still running, so call
    // finish() first.
    QString failure() const
    {
        try {
            if (m_error)
                std::rethrow_exception(m_error);
        } catch (const RuntimeInstallException& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
    QString releaseFile() const { return m_scratch.path() + QStringLiteral("/release"); }

    FakeNodeBin m_bin;
    FakeToolBin m_tools;
    FakeClock m_clock;
    // Built from m_clock, so it has to stay declared after it: members are initialized in the
    // order of their declaration.
    FakeClockScope m_clockScope{m_clock};
    QList<RuntimeInstallProgress> m_progress;
    std::exception_ptr m_error;
    bool m_done = false;
    std::optional<QCoro::Task<void>> m_task;
};

TEST_F(NpmInstallRun, EasesProgressOverFifteenMinutesAndLabelsTheTime)
{
    start();
    m_clock.advance(std::chrono::seconds(75));
    ASSERT_FALSE(m_progress.isEmpty());
    // 25 reports in 75 seconds make one tick every 3 seconds. The first comes after a full tick,
    // not at zero, which is why the first label below says 3s.
    EXPECT_EQ(m_progress.size(), 25);
    const RuntimeInstallProgress& last = m_progress.last();
    EXPECT_EQ(last.detailLabel(), QStringLiteral("npm install… 1m 15s"));
    // 75 s of the 900 s limit give t = 0.0833. The ease-out is 1 - 0.9167² = 0.1597, and 0.2 + 0.7
    // × 0.1597 gives about 0.312: quick at first, then slower towards 0.9.
    const double t = 75000.0 / 900000.0;
    EXPECT_DOUBLE_EQ(last.fraction(), 0.2 + 0.7 * (1 - (1 - t) * (1 - t)));
    EXPECT_EQ(m_progress.first().detailLabel(), QStringLiteral("npm install… 3s"));
    release();
    finish();
    EXPECT_EQ(failure(), QString());

    // Milliseconds are cut off, not rounded, so 59999 stays at 59s and does not become a minute.
    // Past a minute the seconds have two digits, as in 10m 05s.
    EXPECT_EQ(BundledNextJsHelper::npmProgressLabel(59999), QStringLiteral("npm install… 59s"));
    EXPECT_EQ(BundledNextJsHelper::npmProgressLabel(605000), QStringLiteral("npm install… 10m 05s"));
    // Time beyond the limit must be clamped. Here t would be 2.22, and the unclamped curve would
    // turn back down to about -0.15 instead of staying at the end value.
    EXPECT_DOUBLE_EQ(BundledNextJsHelper::easedFraction(2000000, 0.2, 0.9), 0.9);
}

TEST_F(NpmInstallRun, ATimeOutStopsNpmAndSaysFifteenMinutes)
{
    // An npm that goes on after TERM is killed once the stop wait has passed.
    m_tools.setEnv("FAKE_NPM_IGNORE_TERM", "1");
    start();
    m_clock.advance(BundledNextJsHelper::npmInstallLimit);
    const QString log = m_scratch.path() + QStringLiteral("/npm.log");
    // The fake npm logs "term" when the signal arrives. The clock stands still until then, so the
    // stop wait is measured from a TERM that was really delivered.
    ASSERT_TRUE(processEventsWhile([&] { return !readText(log).contains(QStringLiteral("term")); }));
    // Stops one millisecond short of the limit, so that the check below and the next advance pin
    // down the exact moment of the kill.
    m_clock.advance(SafeProcessHelper::stopWait - std::chrono::milliseconds(1));
    // Lets anything already due run first; otherwise m_done could be false merely because its
    // event was still queued.
    drainEvents();
    EXPECT_FALSE(m_done) << "npm got TERM and the stop wait";
    m_clock.advance(std::chrono::milliseconds(1));
    finish();
    // The caller sees the time-out as the cause, not the exit status of the npm that was killed
    // for it.
    EXPECT_EQ(failure(), QStringLiteral("Next.js runtime install timed out after 15 minutes. Check your network "
                                        "connection and try again."));
}

TEST_F(NpmInstallRun, ACancelReachesNpmAtTheNextTick)
{
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    start(token);
    // The token only records the wish. The install looks at it on its timer, so nothing happens
    // until the clock moves by npmTick.
    token->cancel();
    drainEvents();
    EXPECT_FALSE(m_done) << "npm is stopped at the tick, not at once";
    m_clock.advance(BundledNextJsHelper::npmTick);
    finish();
    EXPECT_EQ(failure(), QStringLiteral("Runtime download cancelled."));
}

TEST_F(NpmInstallRun, APauseLetsNpmFinishThenReportsThePause)
{
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    start(token);
    token->pause();
    // Ten ticks pass, which would give ten reports if the install were not paused.
    m_clock.advance(std::chrono::seconds(30));
    EXPECT_FALSE(m_done);
    EXPECT_TRUE(m_progress.isEmpty()) << "a paused install reports no progress";
    release();
    finish();
    // npm itself ended well, yet the call still throws, so a caller does not take a paused install
    // for a finished one.
    EXPECT_EQ(failure(), QStringLiteral("Runtime download paused."));
}

TEST_F(WebRuntimes, AFailedNpmGivesItsErrorTextElseItsOutput)
{
    FakeNodeBin bin;
    FakeToolBin tools;
    tools.setEnv("FAKE_NPM_EXIT", "3");
    struct Row {
        QByteArray stdoutText;
        QByteArray stderrText;
        QString expected;
    };
    // Text on stderr wins even when stdout has some too. With an empty stderr the output is used.
    // Either is trimmed, so "  only output  " becomes "only output", and the number in brackets is
    // the exit code set above.
    const QList<Row> rows{
        {"some output", "npm ERR! code E404\n", QStringLiteral("Failed to install Next.js packages (3): npm ERR! code E404")},
        {"  only output  ", "", QStringLiteral("Failed to install Next.js packages (3): only output")},
    };
    for (const Row& row : rows) {
        tools.setEnv("FAKE_NPM_STDOUT", row.stdoutText);
        tools.setEnv("FAKE_NPM_STDERR", row.stderrText);
        try {
            // A null token and an empty progress callback are accepted: the call then runs without
            // cancelling and without reports.
            runTask(BundledNextJsHelper::npmInstallPackages(nullptr, {}, {"ci"}, project(), 0.9, 0.2));
            ADD_FAILURE() << "npm failed, the install did not";
        } catch (const RuntimeInstallException& error) {
            EXPECT_EQ(error.message(), row.expected);
        }
    }
}

TEST_F(WebRuntimes, InstallRunsNpmCiFromTheCommittedLockfileOnceForConcurrentCallers)
{
    FakeNodeBin bin;
    FakeToolBin tools;
    const QString installed = m_scratch.path() + QStringLiteral("/installed");
    writeRuntimeModules(installed);
    const QString log = m_scratch.path() + QStringLiteral("/npm.log");
    const QString environment = m_scratch.path() + QStringLiteral("/npm.env");
    tools.setEnv("FAKE_NPM_LOG", log.toUtf8());
    tools.setEnv("FAKE_NPM_ENV_LOG", environment.toUtf8());
    // The fake npm downloads nothing; this tree is what it leaves as the installed node_modules.
    tools.setEnv("FAKE_NPM_MODULES", installed.toUtf8());
    // Set to the opposite value on purpose, so that the 1 found in npm's environment below shows
    // that the install overrides what it inherits.
    tools.setEnv("NEXT_TELEMETRY_DISABLED", "0");

    EXPECT_TRUE(BundledNextJsHelper::needsSetup());
    // Both calls are started before either is awaited, so they overlap. The lambda has a name and
    // outlives the run: its captured this lives in the closure, and a temporary closure would be
    // gone once the coroutine resumed.
    auto both = [this]() -> QCoro::Task<void> {
        auto first = BundledNextJsHelper::ensureInstalled(*m_installs);
        auto second = BundledNextJsHelper::ensureInstalled(*m_installs);
        co_await first;
        co_await second;
    };
    // Offline, npm takes the lockfile's packages from its cache.
    AppSettings::instance().set(QString::fromLatin1(SettingKey::offline), QStringLiteral("true"));
    runTask(both());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::offline), QString());
    // The comparison is with the whole log, so its single line also proves that npm ran once for
    // two callers. --ignore-scripts keeps the packages' own install scripts from running.
    EXPECT_EQ(readText(log), QStringLiteral("ci --ignore-scripts --no-fund --no-audit --progress=false --offline\n"));
    const QStringList lines = readText(environment).split(u'\n');
    for (const char* line : {"NEXT_TELEMETRY_DISABLED=1", "npm_config_update_notifier=false", "NO_UPDATE_NOTIFIER=1"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
    EXPECT_FALSE(BundledNextJsHelper::needsSetup());
    EXPECT_EQ(BundledNextJsHelper::installedVersion(), QStringLiteral("15.1.0"));
    const QString lock = readText(BundledNextJsHelper::packageRoot() + QStringLiteral("/package-lock.json"));
    // With npm ci the lockfile decides what is installed, and the integrity hashes let npm check
    // each package against it, also when it comes from the cache.
    EXPECT_TRUE(lock.contains(QStringLiteral("\"integrity\": \"sha512-")));
    const QString manifest = readText(BundledNextJsHelper::packageRoot() + QStringLiteral("/package.json"));
    EXPECT_TRUE(manifest.contains(QStringLiteral("\"next\": \"15.1.0\""))) << "exact versions, no ranges";
    EXPECT_FALSE(manifest.contains(u'^'));
}

TEST(ProgramOwnNpmInstalls, GoOfflineAsTheSettingSays)
{
    struct Row {
        const char* backend;
        const char* offline;
        bool withOfflineFlag;
    };
    // Only the offline value decides: both backends appear with it on and off. Case and
    // surrounding spaces are ignored, so " TRUE " counts as true, while empty and "false" do not.
    const Row rows[] = {
        {"embedded", "", false}, {"cloud", "", false}, {"cloud", "true", true}, {"embedded", "true", true},
        {"embedded", " TRUE ", true}, {"embedded", "false", false},
    };
    for (const Row& row : rows) {
        AppSettings::instance().set(QString::fromLatin1(SettingKey::backendMode), QString::fromLatin1(row.backend));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::offline), QString::fromLatin1(row.offline));
        EXPECT_EQ(AppSettings::instance().downloadsOffline(), row.withOfflineFlag) << row.backend << row.offline;
        // The npm flag has to agree with the general downloadsOffline() answer, so that npm does
        // not go online while other downloads are held back.
        EXPECT_EQ(BundledNextJsHelper::npmCiArguments().contains(QStringLiteral("--offline")), row.withOfflineFlag)
            << row.backend << " offline=" << row.offline;
    }
    // A plain TEST has no fixture TearDown, so it has to reload the settings itself.
    AppSettings::reload();
}

// What the Next.js dev server and npm get from the preview: the telemetry and
// update-notifier switches over whatever the program's own environment says.
TEST_F(WebRuntimes, TheNodeToolsRunWithTheirTelemetryAndUpdateChecksOff)
{
    FakeToolBin tools;
    // A value that contradicts the expected one, so the test fails if the inherited environment is
    // let through.
    tools.setEnv("NEXT_TELEMETRY_DISABLED", "0");
    ToolchainWebPreviewRuntimes runtimes(m_installs);
    const QMap<QString, QString> environment = runTask(runtimes.nodeEnvironment());
    EXPECT_EQ(environment.value(QStringLiteral("NEXT_TELEMETRY_DISABLED")), QStringLiteral("1"));
    EXPECT_EQ(environment.value(QStringLiteral("npm_config_update_notifier")), QStringLiteral("false"));
    EXPECT_EQ(environment.value(QStringLiteral("NO_UPDATE_NOTIFIER")), QStringLiteral("1"));
    EXPECT_EQ(environment.value(QStringLiteral("npm_config_audit")), QStringLiteral("false"));
    EXPECT_EQ(environment.value(QStringLiteral("FLUTTER_SUPPRESS_ANALYTICS")), QStringLiteral("true"));
}

TEST_F(WebRuntimes, AnInstallThatLeavesNoGsapOrOldNextFails)
{
    FakeNodeBin bin;
    FakeToolBin tools;
    const QString installed = m_scratch.path() + QStringLiteral("/installed");
    // npm will report success with this tree, so the failure below can only come from the check of
    // what was installed.
    writeRuntimeModules(installed, QStringLiteral("15.1.0"), false);
    tools.setEnv("FAKE_NPM_MODULES", installed.toUtf8());
    try {
        runTask(BundledNextJsHelper::ensureInstalled(*m_installs));
        ADD_FAILURE() << "no gsap, yet installed";
    } catch (const RuntimeInstallException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Next.js install finished but gsap is missing."));
    }

    QDir(installed).removeRecursively();
    writeRuntimeModules(installed, QStringLiteral("15.0.4"));
    EXPECT_TRUE(BundledNextJsHelper::needsSetup()) << "older than 15.1.0";
}

// Runs the real download, digest check and unpacking against a loopback server that plays the
// registry. The base fixture clears the runtime and reloads the settings around each test.
class ThreeTarball : public WebRuntimes {
protected:
    // A gzip tarball of the entries, written by libarchive so that names the
    // system tar refuses ("../", absolute) can be in it.
    static QByteArray tarball(const QList<QPair<QByteArray, QByteArray>>& entries)
    {
        // libarchive writes into this fixed 1 MiB buffer and does not grow it, so a packed archive
        // must stay below that size.
        QByteArray out(1 << 20, '\0');
        size_t used = 0;
        archive* writer = archive_write_new();
        archive_write_add_filter_gzip(writer);
        archive_write_set_format_pax_restricted(writer);
        archive_write_open_memory(writer, out.data(), static_cast<size_t>(out.size()), &used);
        for (const auto& [name, data] : entries) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, name.constData());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size goes into the header, so it has to be known before the header is written;
            // libarchive drops data beyond it.
            archive_entry_set_size(entry, data.size());
            archive_write_header(writer, entry);
            archive_write_data(writer, data.constData(), static_cast<size_t>(data.size()));
            archive_entry_free(entry);
        }
        // Closing flushes the gzip stream and the end of the archive, so "used" is final only
        // after this call and the buffer must not be cut earlier.
        archive_write_close(writer);
        archive_write_free(writer);
        out.resize(static_cast<qsizetype>(used));
        return out;
    }

    // Can be called again within a test to replace the answer. Without a sha the digest of the
    // served bytes is pinned, so the download matches; passing one forces a mismatch.
    void serve(const QByteArray& bytes, int status = 200, const QString& sha = {})
    {
        m_server.setRoute(QStringLiteral("/three/-/three-0.160.0.tgz"), {status, bytes});
        AppSettings::instance().set(QString::fromLatin1(SettingKey::offline), QStringLiteral("false"));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::threeRegistryBaseUrl), m_server.url(QString()));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::threeTarballSha256),
                                    sha.isEmpty() ? LoopbackFixtureServer::sha256Hex(bytes) : sha);
    }

    // An empty string means that the install succeeded. Other exception types are not caught and
    // fail the test.
    QString installFailure()
    {
        try {
            runTask(BundledThreeJsHelper::ensureInstalled(*m_installs));
        } catch (const RuntimeInstallException& error) {
            return error.message();
        }
        return {};
    }

    LoopbackFixtureServer m_server;
};

TEST_F(ThreeTarball, UnpacksThePackageAndSkipsEntriesThatClimbOut)
{
    // Both climbing names aim here: without the leading "package/", "../evil.js" and
    // "build/../../evil.js" each end up one folder above the package root.
    const QString outside = QFileInfo(BundledThreeJsHelper::packageRoot()).absolutePath() + QStringLiteral("/evil.js");
    serve(tarball({
        {"package/package.json", R"({"name": "three", "description": "x", "version" : "0.160.0"})"},
        {"package/build/three.module.js", "export const REVISION = '160';"},
        {"package/examples/jsm/controls/OrbitControls.js", "export {};"},
        {"package/../evil.js", "escaped"},
        {"package/build/../../evil.js", "escaped"},
        {"/tmp/orvane-three-absolute.js", "escaped"},
    }));
    std::vector<double> fractions;
    runTask(BundledThreeJsHelper::ensureInstalled(*m_installs, nullptr, [&](const RuntimeInstallProgress& p) {
        fractions.push_back(p.fraction());
    }));
    // Entries that climb out are skipped one by one and do not fail the install, so the good files
    // of the same archive are still usable.
    EXPECT_TRUE(BundledThreeJsHelper::isAvailable());
    EXPECT_EQ(BundledThreeJsHelper::installedVersion(), QStringLiteral("0.160.0"));
    EXPECT_FALSE(BundledThreeJsHelper::needsSetup());
    EXPECT_TRUE(QFileInfo::exists(BundledThreeJsHelper::packageRoot() + QStringLiteral("/examples/jsm/controls/OrbitControls.js")));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/orvane-three-absolute.js")));
    // front() and back() on an empty vector are undefined, so the test must stop here if nothing
    // was reported.
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    // Steps up to 0.75 may take any value; after that only the two fixed marks 0.82 and 1.0 are
    // allowed. Exact comparison works because these are reported as constants and not calculated.
    for (double f : fractions)
        EXPECT_TRUE(f <= 0.75 || f == 0.82 || f == 1.0) << f;
}

TEST_F(ThreeTarball, FailuresLeaveTheirOwnMessage)
{
    const QByteArray good = tarball({{"package/build/three.module.js", "x"}, {"package/package.json", R"({"version":"0.160.0"})"}});
    serve(good, 404);
    EXPECT_EQ(installFailure(), QStringLiteral("Failed to download Three.js (404)."));
    // A digest of the right length that does not belong to these bytes. The answer is a good
    // archive with status 200, so only the comparison can fail.
    serve(good, 200, QString(64, u'0'));
    EXPECT_EQ(installFailure(), QStringLiteral("The Three.js download does not match its pinned SHA-256 digest."));
    // No build folder exists, so the digest is compared before anything is unpacked into the
    // package root.
    EXPECT_FALSE(QFileInfo::exists(BundledThreeJsHelper::packageRoot() + QStringLiteral("/build")));
    // The digest matches this time, so the install gets as far as checking the contents and misses
    // the module there.
    serve(tarball({{"package/package.json", R"({"version":"0.160.0"})"}}));
    EXPECT_EQ(installFailure(), QStringLiteral("Three.js archive was missing build/three.module.js."));
    EXPECT_TRUE(BundledThreeJsHelper::needsSetup());
}

// Offline (the setting "true") the setup's Three.js step is
// skipped with its note, and an install asked for anyway fails before any
// request reaches the registry.
TEST_F(ThreeTarball, OfflineTheRegistryIsNeverAsked)
{
    // A complete archive with a matching digest is on offer, so nothing but the offline setting
    // can stop the install.
    serve(tarball({{"package/build/three.module.js", "x"}, {"package/package.json", R"({"version":"0.160.0"})"}}));
    const RuntimeComponentDriver& driver = RuntimeComponentDrivers::driverFor(OrvaneRuntimeComponent::threeJs);
    // skipReason is an optional callback, and calling an empty one would throw.
    ASSERT_TRUE(driver.skipReason);
    // serve() has just set offline to "false". No reason means that the step is not skipped.
    EXPECT_EQ(runTask(driver.skipReason()), std::nullopt) << "online: installed";

    for (const char* offline : {"true", " TRUE "}) {
        AppSettings::instance().set(QString::fromLatin1(SettingKey::backendMode), QStringLiteral("embedded"));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::offline), QString::fromLatin1(offline));
        EXPECT_EQ(runTask(driver.skipReason()),
                  QStringLiteral("Skipped — the program is offline; Three.js is not downloaded"));
        EXPECT_EQ(installFailure(), ManagedToolInstaller::offlineText(QStringLiteral("Three.js")));
        EXPECT_EQ(installFailure(),
                  QStringLiteral("Three.js is not downloaded: the program is offline (the offline setting)."));
    }
    // Four installs were tried in the loop, two for each spelling, and none of them sent a
    // request.
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(BundledThreeJsHelper::needsSetup());
}

TEST_F(WebRuntimes, WebRequestsFindOnlyFilesInsideThePackageFolder)
{
    const QString root = BundledThreeJsHelper::packageRoot();
    writeTreeFile(root + QStringLiteral("/build/three.module.js"));
    writeTreeFile(m_scratch.path() + QStringLiteral("/secret.txt"));
    // By its text a path through this link stays inside the package root. Only resolving the link
    // shows that the file lies elsewhere.
    std::filesystem::create_directory_symlink(m_scratch.path().toStdString(), (root + QStringLiteral("/escape")).toStdString());
    const QString module = root + QStringLiteral("/build/three.module.js");
    struct Row {
        QString request;
        std::optional<QString> expected;
    };
    // Backslashes count as slashes, and folders are not served. Any ".." is refused, even in
    // build/../build, which would lead back to the served file. After "three/" the double slash
    // leaves the absolute path /etc/hostname, and a request under another runtime's prefix is
    // refused although the file name exists here.
    const QList<Row> rows{
        {QStringLiteral("orvane-runtime/three/build/three.module.js"), module},
        {QStringLiteral("orvane-runtime\\three\\build\\three.module.js"), module},
        {QStringLiteral("orvane-runtime/three"), std::nullopt},
        {QStringLiteral("orvane-runtime/three/build"), std::nullopt},
        {QStringLiteral("orvane-runtime/three/../three/build/three.module.js"), std::nullopt},
        {QStringLiteral("orvane-runtime/three/build/../build/three.module.js"), std::nullopt},
        {QStringLiteral("orvane-runtime/three//etc/hostname"), std::nullopt},
        {QStringLiteral("orvane-runtime/three/escape/secret.txt"), std::nullopt},
        {QStringLiteral("orvane-runtime/next/build/three.module.js"), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BundledThreeJsHelper::fileForWebRequest(row.request), row.expected) << row.request.toStdString();

    // No install is needed: the lookup works on the files in the package folder, here a single
    // one.
    writeTreeFile(BundledNextJsHelper::packageRoot() + QStringLiteral("/node_modules/react/index.js"));
    EXPECT_EQ(BundledNextJsHelper::fileForWebRequest(QStringLiteral("orvane-runtime/next/node_modules/react/index.js")),
              BundledNextJsHelper::packageRoot() + QStringLiteral("/node_modules/react/index.js"));

    // In an import map a key ending in a slash maps a prefix, so
    // three/addons/controls/OrbitControls.js is loaded from
    // /orvane-runtime/three/examples/jsm/controls/OrbitControls.js, a file the tarball test
    // unpacks.
    const QList<QPair<QString, QString>> entries{{"three", "/orvane-runtime/three/build/three.module.js"},
                                                 {"three/addons/", "/orvane-runtime/three/examples/jsm/"}};
    EXPECT_EQ(BundledThreeJsHelper::importMapEntries(), entries);
}

} // namespace
