/*
 * Installs the script-based language servers with a fake node and npm, then checks the command
 * lines built to launch them. The fixture steers the fake npm through environment variables and
 * learns what it did from a log file, so the number of npm runs shows whether an install was
 * skipped, repeated or shared. An install counts only when both the marker and the entry scripts
 * are present, and the tests take away one or the other to show this. The install root is not a
 * temporary folder of the fixture, so it is removed before and after each test.
 */
#include "services/ide/language_server_tooling_helper.h"
#include "services/lsp/lsp_server_registry.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include "support/coro_test.h"
#include "support/fake_node_bin.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ToolingHelper = LanguageServerToolingHelper;

const QString toolingFixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

// A file that cannot be opened reads as empty, so npmRuns() gives an empty list before npm has
// written its log.
QByteArray readToolingFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A machine with the fake node and npm; npm ci links node_modules to a
// folder holding the five entry scripts.
class LanguageServerInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No node of the machine's PATH is found.
        OrvaneShellEnvironmentHelper::setLocatorForTesting(toolingFixtureBin + QStringLiteral("/which"));
        // The fake npm links this folder as node_modules, so that prefix is cut off:
        // node_modules/typescript-language-server/lib/cli.mjs is written as
        // typescript-language-server/lib/cli.mjs.
        for (const QString& id : ToolingHelper::scriptServerIds())
            writeTreeFile(m_modules.filePath(ToolingHelper::entryScript(id).mid(QStringLiteral("node_modules/").size())));
        // The fake npm runs as a separate process, so it gets its log path and module folder
        // through the environment. Both must be set before an install starts.
        qputenv("FAKE_NPM_LOG", m_npmLog.toUtf8());
        qputenv("FAKE_NPM_MODULES", m_modules.path().toUtf8());
        // A marker left by an earlier run, together with the scripts, would make installIfNeeded()
        // skip npm.
        QDir(ToolingHelper::installRoot()).removeRecursively();
    }
    void TearDown() override
    {
        // Variables that only single tests set are cleared here too, so a test that stops at a
        // failed ASSERT does not pass them on to the next one.
        for (const char* name : {"FAKE_NPM_LOG", "FAKE_NPM_MODULES", "FAKE_NPM_EXIT", "FAKE_NPM_WAIT_FOR", "FAKE_NODE_VERSION"})
            qunsetenv(name);
        OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt);
        QDir(ToolingHelper::installRoot()).removeRecursively();
    }
    QStringList npmRuns() const
    {
        return QString::fromUtf8(readToolingFile(m_npmLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QString marker() { return ToolingHelper::installRoot() + QLatin1Char('/') + ToolingHelper::markerName; }

    FakeNodeBin m_node;
    QTemporaryDir m_modules;
    QTemporaryDir m_scratch;
    // Must stay declared after m_scratch: members are initialised in declaration order, and this
    // path is taken from that folder.
    QString m_npmLog = m_scratch.filePath(QStringLiteral("npm.log"));
};

} // namespace

TEST_F(LanguageServerInstall, InstallsPinnedFromTheLockfileWithoutScriptsAndWritesTheMarkerLast)
{
    EXPECT_FALSE(runTask(ToolingHelper::isInstalled()));
    EXPECT_TRUE(runTask(ToolingHelper::installIfNeeded()));
    // With ci, npm installs exactly what the lockfile names, and --ignore-scripts keeps the
    // packages' own install scripts from running.
    EXPECT_EQ(npmRuns(), QStringList{"ci --ignore-scripts --no-audit --no-fund --loglevel=error"});
    EXPECT_EQ(readToolingFile(marker()), "ok");
    // The lockfile npm ci installed from is the committed one, with pinned versions.
    const QByteArray lock = readToolingFile(ToolingHelper::installRoot() + "/package-lock.json");
    EXPECT_EQ(lock, readToolingFile(":/assets/langservers/package-lock.json"));
    EXPECT_TRUE(lock.contains("\"integrity\""));
    EXPECT_TRUE(readToolingFile(ToolingHelper::installRoot() + "/package.json").contains("\"typescript\": \"5."));

    // Installed: nothing runs again. A script gone: npm runs again.
    EXPECT_TRUE(runTask(ToolingHelper::installIfNeeded()));
    EXPECT_EQ(npmRuns().size(), 1);
    // The file is removed from the folder behind the node_modules link. The marker is still in
    // place, so a false isInstalled() shows that the scripts are checked as well.
    QFile::remove(m_modules.filePath("yaml-language-server/bin/yaml-language-server"));
    EXPECT_FALSE(runTask(ToolingHelper::isInstalled()));
    EXPECT_FALSE(runTask(ToolingHelper::installIfNeeded())); // npm ran, the script is still missing
    EXPECT_EQ(npmRuns().size(), 2);
}

TEST_F(LanguageServerInstall, ScriptsWithoutTheMarkerAreNotAnInstall)
{
    for (const QString& id : ToolingHelper::scriptServerIds())
        writeTreeFile(ToolingHelper::installRoot() + QLatin1Char('/') + ToolingHelper::entryScript(id));
    EXPECT_FALSE(runTask(ToolingHelper::isInstalled()));
    // The path is given although the install does not count as complete, so having an entry path
    // does not mean that the server is installed.
    EXPECT_EQ(runTask(ToolingHelper::serverEntryPath("css")),
              ToolingHelper::installRoot() + "/node_modules/vscode-langservers-extracted/lib/css-language-server/node/cssServerMain.js");
    EXPECT_EQ(runTask(ToolingHelper::serverEntryPath("dart")), std::nullopt);
}

TEST_F(LanguageServerInstall, AFailedNpmWritesNoMarkerSoTheNextAttachTriesAgain)
{
    qputenv("FAKE_NPM_EXIT", "1");
    EXPECT_FALSE(runTask(ToolingHelper::installIfNeeded()));
    EXPECT_FALSE(QFile::exists(marker()));
    // With the exit code back to success, the next call runs npm again. The log then holds two
    // runs, the failed one and this one.
    qunsetenv("FAKE_NPM_EXIT");
    EXPECT_TRUE(runTask(ToolingHelper::installIfNeeded()));
    EXPECT_EQ(npmRuns().size(), 2);
}

TEST_F(LanguageServerInstall, WithoutASuitableNodeNothingRunsAndNoNodeServerLaunches)
{
    qputenv("FAKE_NODE_VERSION", "v18.19.0"); // below the configured minimum
    // The result of the node probe is cached, so it is cleared after the version changes;
    // otherwise an earlier answer could still be used.
    BundledNodeHelper::clearProbeCacheForTesting();
    EXPECT_FALSE(runTask(ToolingHelper::installIfNeeded()));
    EXPECT_TRUE(npmRuns().isEmpty());
    // The entry scripts are put in place by hand, so a missing script cannot be the reason that no
    // launch is returned.
    for (const QString& id : ToolingHelper::scriptServerIds())
        writeTreeFile(ToolingHelper::installRoot() + QLatin1Char('/') + ToolingHelper::entryScript(id));
    EXPECT_EQ(runTask(ToolingHelper::resolveNodeServerLaunch("json")), std::nullopt);
}

TEST_F(LanguageServerInstall, ConcurrentInstallsRunNpmOnce)
{
    const QString gate = m_scratch.filePath("go");
    // The fake npm waits until this file exists, which keeps the first install running while the
    // second one is requested.
    qputenv("FAKE_NPM_WAIT_FOR", gate.toUtf8());
    std::optional<bool> first;
    std::optional<bool> second;
    // The target is passed as a parameter, not captured. The lambda object is gone after this
    // statement while the coroutine is still suspended, so a capture would dangle; the parameter
    // lives in the coroutine's frame. The optional it refers to must outlive the task.
    auto a = [](std::optional<bool>& out) -> QCoro::Task<void> {
        auto installing = ToolingHelper::installIfNeeded();
        out = co_await installing;
    }(first);
    auto b = [](std::optional<bool>& out) -> QCoro::Task<void> {
        auto installing = ToolingHelper::installIfNeeded();
        out = co_await installing;
    }(second);
    // The gate is opened only after npm has logged its start, so both requests were made while it
    // was running.
    ASSERT_TRUE(processEventsWhile([&] { return npmRuns().isEmpty(); }));
    writeTreeFile(gate);
    ASSERT_TRUE(processEventsWhile([&] { return !first || !second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(npmRuns().size(), 1); // no "overlap" either
}

TEST_F(LanguageServerInstall, NodeAndDartLaunches)
{
    ASSERT_TRUE(runTask(ToolingHelper::installIfNeeded()));
    // The path's extension selects the server. Its launch runs node with the entry script as the
    // first argument, and NODE_PATH points to the installed modules.
    const std::optional<LspServerLaunch> typescript =
        runTask(ToolingHelper::resolveLaunch(*LspServerRegistry::configForPath("a.ts")));
    ASSERT_TRUE(typescript);
    EXPECT_EQ(typescript->executable, m_node.path("node"));
    EXPECT_EQ(typescript->arguments,
              (QStringList{ToolingHelper::installRoot() + "/node_modules/typescript-language-server/lib/cli.mjs", "--stdio"}));
    EXPECT_EQ(typescript->environment.value("NODE_PATH"), ToolingHelper::installRoot() + "/node_modules");

    // The Dart server runs from the managed SDK's dart, and not at all without it.
    const QString flutter = OrvaneRuntimePaths::flutterSdkRoot() + "/bin/flutter";
    const QString dart = OrvaneRuntimePaths::flutterSdkRoot() + "/bin/cache/dart-sdk/bin/dart";
    const QString version = OrvaneRuntimePaths::flutterSdkRoot() + "/version";
    writeTreeFile(flutter, "#!/bin/sh\n");
    writeTreeFile(version, "3.44.4\n");
    // Only flutter and the version file may exist for the first call; a dart left from an earlier
    // run would hide the case without it.
    QFile::remove(dart);
    EXPECT_EQ(runTask(ToolingHelper::resolveDartLaunch()), std::nullopt);
    writeTreeFile(dart, "#!/bin/sh\n");
    const std::optional<LspServerLaunch> launch = runTask(ToolingHelper::resolveDartLaunch());
    // The files are removed before the ASSERT, which would leave the test on failure and keep them
    // under the SDK root.
    QFile::remove(dart);
    QFile::remove(flutter);
    QFile::remove(version);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->executable, dart);
    EXPECT_EQ(launch->arguments, (QStringList{"language-server", "--protocol=lsp", "--client-id=Orvane.Rezidez",
                                              "--client-version=1.0.0"}));
    EXPECT_TRUE(launch->environment.value("PATH").startsWith(OrvaneRuntimePaths::flutterSdkRoot() + "/bin"));
}
