// The TypeScript check and the next build check of web projects: which
// compiler runs, how its output and the build's are read, the short-lived
// result cache, and the failures that become one error at package.json.

#include "infra/settings/app_settings.h"
#include "services/runtime/bundled_nextjs_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"
#include "services/runtime/web_next_build_check_helper.h"
#include "services/runtime/web_type_script_check_helper.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_node_bin.h"
#include "support/fake_tool_bin.h"
#include "support/temp_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Diagnostics = QList<AnalyzerDiagnosticModel>;

AnalyzerDiagnosticModel error(QString file, int line, int column, QString message)
{
    return AnalyzerDiagnosticModel{std::move(file), line, column, std::move(message), QStringLiteral("error"), 0, {}};
}

int lineCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

void touch(const QString& path, qint64 secondsAhead)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead), QFileDevice::FileModificationTime));
}

class WebBuildChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        BundledNodeHelper::setFixedCandidatesForTesting(QStringList{});
        BundledNodeHelper::clearProbeCacheForTesting();
        OrvaneShellEnvironmentHelper::setLocatorForTesting(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/which"));
        runTask(BundledNextJsHelper::clearManagedRuntime());
    }
    void TearDown() override
    {
        runTask(BundledNextJsHelper::clearManagedRuntime());
        OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt);
        BundledNodeHelper::setFixedCandidatesForTesting(std::nullopt);
        BundledNodeHelper::clearProbeCacheForTesting();
        AppSettings::reload();
    }

    QString root() const { return m_project.path(); }
    void writeNextProject()
    {
        writeTreeFile(root() + QStringLiteral("/package.json"), R"({"dependencies": {"next": "15.1.0"}})");
        writeTreeFile(root() + QStringLiteral("/tsconfig.json"), "{}");
        writeTreeFile(root() + QStringLiteral("/app/page.tsx"), "export default function Page() {}\n");
    }
    QString addProjectNext()
    {
        const QString launcher = root() + QStringLiteral("/node_modules/.bin/next");
        QDir().mkpath(QFileInfo(launcher).absolutePath());
        QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/next"), launcher);
        QFile::setPermissions(launcher, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return launcher;
    }

    QTemporaryDir m_project;
    QTemporaryDir m_scratch;
};

TEST(TypeScriptOutput, ReadsCompilerLinesAndBuildLocations)
{
    struct Row {
        const char* name;
        QString output;
        Diagnostics expected;
    };
    const QList<Row> rows{
        {"compiler line",
         "src/app/page.tsx(12,5): error TS2322: Type 'string' is not assignable to type 'number'.",
         {error("src/app/page.tsx", 12, 5, "Type 'string' is not assignable to type 'number'.")}},
        {"compiler line with ./ and backslashes",
         ".\\lib\\a.ts(1,2): error TS1005: ';' expected.  \r\nsrc/b.ts(3,4): warning TS1: not an error",
         {error("lib/a.ts", 1, 2, "';' expected.")}},
        {"build location and its type error",
         "Failed to compile.\n\n./app/page.tsx:3:7\nType error: Property 'x' does not exist.\n",
         {error("app/page.tsx", 3, 7, "Property 'x' does not exist.")}},
        {"build location with another error line",
         "./components/Nav.tsx:10:1\nModule not found: Error: Can't resolve 'gsap'",
         {error("components/Nav.tsx", 10, 1, "Module not found: Error: Can't resolve 'gsap'")}},
        {"location followed by a plain line, or last", "./app/a.tsx:1:1\nCompiled with warnings\n./app/b.tsx:2:2", {}},
        {"location followed by a compiler line: both read",
         "./app/a.tsx:1:1\napp/a.tsx(1,1): error TS2304: Cannot find name 'x'.",
         {error("app/a.tsx", 1, 1, "app/a.tsx(1,1): error TS2304: Cannot find name 'x'."),
          error("app/a.tsx", 1, 1, "Cannot find name 'x'.")}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WebTypeScriptCheckHelper::parseCompilerOutput(row.output), row.expected) << row.name;
}

TEST(NextBuildSummary, TakesTheLastErrorLineElseTheLastLine)
{
    using WebNextBuildCheckHelper::summarizeBuildFailure;
    EXPECT_EQ(summarizeBuildFailure(QStringLiteral("  \n\n")), QStringLiteral("next build failed"));
    EXPECT_EQ(summarizeBuildFailure(QStringLiteral("Creating build\nFailed to compile.\nsee above\n")),
              QStringLiteral("Failed to compile."));
    EXPECT_EQ(summarizeBuildFailure(QStringLiteral("x\nError: one\nType error: two\n  done  ")),
              QStringLiteral("Type error: two"));
    EXPECT_EQ(summarizeBuildFailure(QStringLiteral("step one\n  step two  ")), QStringLiteral("step two"));
}

TEST_F(WebBuildChecks, RunsOnlyForTypeScriptProjectsWithSourcesOrNext)
{
    EXPECT_FALSE(WebTypeScriptCheckHelper::shouldRunForProject(root() + QStringLiteral("/missing")));
    writeTreeFile(root() + QStringLiteral("/node_modules/x/index.d.ts"), "");
    writeTreeFile(root() + QStringLiteral("/.next/types/a.ts"), "");
    writeTreeFile(root() + QStringLiteral("/src/a.mts"), "");
    EXPECT_FALSE(WebTypeScriptCheckHelper::shouldRunForProject(root())) << "no tsconfig.json";
    writeTreeFile(root() + QStringLiteral("/tsconfig.json"), "{}");
    EXPECT_FALSE(WebTypeScriptCheckHelper::shouldRunForProject(root())) << "only skipped folders and .mts";
    writeTreeFile(root() + QStringLiteral("/src/types.d.ts"), "");
    EXPECT_TRUE(WebTypeScriptCheckHelper::shouldRunForProject(root()));
    QFile::remove(root() + QStringLiteral("/src/types.d.ts"));
    writeTreeFile(root() + QStringLiteral("/package.json"), R"({"devDependencies": {"next": "15"}})");
    EXPECT_TRUE(WebTypeScriptCheckHelper::shouldRunForProject(root()));
}

TEST_F(WebBuildChecks, ChoosesTheProjectCompilerThenTheManagedOneThenNpxWithoutFetching)
{
    writeNextProject();
    EXPECT_FALSE(runTask(WebTypeScriptCheckHelper::resolveTscInvocation(root())).has_value());

    const QString modules = BundledNextJsHelper::nodeModulesRoot();
    writeTreeFile(modules + QStringLiteral("/typescript/lib/tsc.js"), "");
    const QString projectTsc = root() + QStringLiteral("/node_modules/typescript/lib/tsc.js");
    writeTreeFile(projectTsc, "");

    FakeNodeBin bin;
    const QString node = bin.path(QStringLiteral("node"));
    std::optional<TypeScriptInvocation> own = runTask(WebTypeScriptCheckHelper::resolveTscInvocation(root()));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->executable, node);
    EXPECT_EQ(own->prefixArgs, QStringList{projectTsc});

    // The project file: beside the managed modules, in a private folder that
    // goes away with the invocation.
    ASSERT_TRUE(own->projectFlag.has_value());
    const QString projectFile = *own->projectFlag;
    EXPECT_EQ(QFileInfo(QFileInfo(projectFile).absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions{});
    QFile file(projectFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\n  \"compilerOptions\": {")) << text.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    const QString absoluteRoot = QFileInfo(root()).absoluteFilePath();
    EXPECT_EQ(json.value("extends").toString(), absoluteRoot + QStringLiteral("/tsconfig.json"));
    const QJsonObject options = json.value("compilerOptions").toObject();
    EXPECT_EQ(options.value("baseUrl").toString(), absoluteRoot);
    EXPECT_EQ(options.value("paths").toObject().value("*").toArray().first().toString(), modules + QStringLiteral("/*"));
    EXPECT_EQ(options.value("paths").toObject().value("@/*").toArray().first().toString(), QStringLiteral("./*"));
    own.reset();
    EXPECT_FALSE(QFileInfo::exists(projectFile));

    QFile::remove(projectTsc);
    const std::optional<TypeScriptInvocation> managed = runTask(WebTypeScriptCheckHelper::resolveTscInvocation(root()));
    ASSERT_TRUE(managed.has_value());
    EXPECT_EQ(managed->prefixArgs, QStringList{modules + QStringLiteral("/typescript/lib/tsc.js")});

    // A project with its own next: no project file.
    QDir().mkpath(root() + QStringLiteral("/node_modules/next"));
    QFile::remove(modules + QStringLiteral("/typescript/lib/tsc.js"));
    QFile::rename(bin.path(QStringLiteral("npm")), bin.path(QStringLiteral("npx")));
    const std::optional<TypeScriptInvocation> npx = runTask(WebTypeScriptCheckHelper::resolveTscInvocation(root()));
    ASSERT_TRUE(npx.has_value());
    EXPECT_EQ(npx->executable, bin.path(QStringLiteral("npx")));
    EXPECT_EQ(npx->prefixArgs, (QStringList{"--no-install", "tsc"}));
    EXPECT_FALSE(npx->projectFlag.has_value());
}

TEST_F(WebBuildChecks, CachesACompilerRunForTwoSecondsWhileTheConfigStaysTheSame)
{
    writeNextProject();
    QDir().mkpath(root() + QStringLiteral("/node_modules/next"));
    writeTreeFile(root() + QStringLiteral("/node_modules/typescript/lib/tsc.js"), "");
    FakeNodeBin bin;
    FakeToolBin env;
    const QString log = m_scratch.filePath(QStringLiteral("runs.log"));
    env.setEnv("FAKE_NODE_RUN_LOG", log.toUtf8());
    env.setEnv("FAKE_NODE_RUN_EXIT", "2");
    env.setEnv("FAKE_NODE_RUN_STDOUT", "src/app/page.tsx(12,5): error TS2322: Bad type.");
    FakeClock clock;
    FakeClockScope scope(clock);

    const Diagnostics expected{error("src/app/page.tsx", 12, 5, "Bad type.")};
    EXPECT_EQ(runTask(WebTypeScriptCheckHelper::checkProject(root())), expected);
    EXPECT_EQ(runTask(WebTypeScriptCheckHelper::checkProject(root())), expected);
    EXPECT_EQ(lineCount(log), 1);
    {
        QFile logFile(log);
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(logFile.readAll().contains("tsc.js --noEmit --pretty false"));
    }

    touch(root() + QStringLiteral("/tsconfig.json"), 5);
    runTask(WebTypeScriptCheckHelper::checkProject(root()));
    EXPECT_EQ(lineCount(log), 2);
    clock.advance(std::chrono::milliseconds(2000));
    runTask(WebTypeScriptCheckHelper::checkProject(root()));
    EXPECT_EQ(lineCount(log), 3);

    // Exit 0 with text: nothing; a later invalidation drops that result.
    env.setEnv("FAKE_NODE_RUN_EXIT", "0");
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(runTask(WebTypeScriptCheckHelper::checkProject(root())).isEmpty());
    WebTypeScriptCheckHelper::invalidateCache(root());
    runTask(WebTypeScriptCheckHelper::checkProject(root()));
    EXPECT_EQ(lineCount(log), 5);
}

TEST_F(WebBuildChecks, NextBuildReportsLocationsSummariesAndMissingNext)
{
    EXPECT_TRUE(runTask(WebNextBuildCheckHelper::checkProject(root())).isEmpty()) << "not a Next.js project";
    writeNextProject();
    EXPECT_EQ(runTask(WebNextBuildCheckHelper::checkProject(root())),
              (Diagnostics{{"package.json", 1, 1, "Next.js is not available — cannot run next build verify", "warning", 0, {}}}));

    addProjectNext();
    FakeToolBin env;
    const QString log = m_scratch.filePath(QStringLiteral("next.log"));
    const QString output = m_scratch.filePath(QStringLiteral("next.out"));
    env.setEnv("FAKE_NEXT_LOG", log.toUtf8());
    env.setEnv("FAKE_NEXT_OUTPUT", output.toUtf8());
    struct Row {
        const char* name;
        QByteArray exitCode;
        QByteArray printed;
        Diagnostics expected;
    };
    const QList<Row> rows{
        {"success", "0", "Compiled\nerror-free\n", {}},
        {"type error", "1", "Failed to compile.\n./app/page.tsx:3:7\nType error: Bad prop.\n",
         {error("app/page.tsx", 3, 7, "Bad prop.")}},
        {"no location", "1", "Creating an optimized build\nError: Cannot find module 'x'\nexiting\n",
         {error("package.json", 1, 1, "Error: Cannot find module 'x'")}},
        {"silent", "1", "", {error("package.json", 1, 1, "next build failed")}},
    };
    for (const Row& row : rows) {
        env.setEnv("FAKE_NEXT_EXIT", row.exitCode);
        writeTreeFile(output, row.printed);
        EXPECT_EQ(runTask(WebNextBuildCheckHelper::checkProject(root())), row.expected) << row.name;
    }
    EXPECT_EQ(lineCount(log), int(rows.size()));

    // Past the 300 s limit the build is stopped and reported as failed.
    env.setEnv("FAKE_NEXT_SLEEP", "600");
    FakeClock clock;
    FakeClockScope scope(clock);
    const Diagnostics timedOut =
        runTaskWaiting(WebNextBuildCheckHelper::checkProject(root()), [&](const bool& done) {
            if (!processEventsWhile([&] { return lineCount(log) <= int(rows.size()); }))
                return false;
            clock.advance(WebNextBuildCheckHelper::buildLimit - std::chrono::milliseconds(1));
            if (done)
                return false;
            return processEventsWhile([&] {
                clock.advance(std::chrono::milliseconds(100));
                return !done;
            });
        });
    ASSERT_EQ(timedOut.size(), 1);
    EXPECT_EQ(timedOut.first().file, QStringLiteral("package.json"));
    EXPECT_TRUE(timedOut.first().message.startsWith(QStringLiteral("next build failed: ")));
    EXPECT_TRUE(timedOut.first().message.contains(QStringLiteral("timed out after 300s"))) << timedOut.first().message.toStdString();
}

TEST_F(WebBuildChecks, ASuccessfulBuildDropsTheCachedTypeScriptResult)
{
    writeNextProject();
    QDir().mkpath(root() + QStringLiteral("/node_modules/next"));
    writeTreeFile(root() + QStringLiteral("/node_modules/typescript/lib/tsc.js"), "");
    FakeNodeBin bin;
    FakeToolBin env;
    const QString log = m_scratch.filePath(QStringLiteral("tsc.log"));
    env.setEnv("FAKE_NODE_RUN_LOG", log.toUtf8());
    FakeClock clock;
    FakeClockScope scope(clock);
    runTask(WebTypeScriptCheckHelper::checkProject(root()));
    // node with next's script runs the build (exit 0) and then tsc again.
    writeTreeFile(root() + QStringLiteral("/node_modules/next/dist/bin/next"), "");
    EXPECT_TRUE(runTask(WebNextBuildCheckHelper::checkProject(root())).isEmpty());
    runTask(WebTypeScriptCheckHelper::checkProject(root()));
    EXPECT_EQ(lineCount(log), 3);
}

} // namespace
