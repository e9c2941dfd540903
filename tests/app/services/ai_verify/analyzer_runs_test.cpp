#include "services/ai/tools/ai_analyzer_runs.h"

#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/fake_clock.h"
#include "support/fake_tool_bin.h"
#include "support/start_task.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using AiAnalyzerHelper::parseAnalyzeOutput;

namespace {

AnalyzerDiagnosticModel diagnostic(const QString& severity, const QString& file, int line, const QString& message = "m")
{
    return {file, line, 3, message, severity, {}};
}

int countLines(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

} // namespace

TEST(AiAnalyzerParse, ReadsBulletLinesWithASeverity)
{
    const QString output = "Analyzing app...\n"
                           "  error • lib/main.dart:12:5 • Undefined name 'x'. • undefined_identifier\n"
                           "WARNING • lib/a.dart:3:1 • Unused import.\n"
                           "   info • lib/b.dart:7:9 • Prefer const. • prefer_const_constructors\n"
                           "hint • lib/c.dart • no location\n"
                           "error - lib/d.dart:1:1 - hyphens are no fields\n"
                           "note • lib/e.dart:1:1 • not a severity\n"
                           "3 issues found.";
    const QList<AnalyzerDiagnosticModel> parsed = parseAnalyzeOutput(output);
    ASSERT_EQ(parsed.size(), 4);
    EXPECT_EQ(parsed[0], (AnalyzerDiagnosticModel{"lib/main.dart", 12, 5, "Undefined name 'x'. • undefined_identifier",
                                                  "error", {}}));
    EXPECT_EQ(parsed[1].severity, "warning");
    EXPECT_EQ(parsed[2].message, "Prefer const. • prefer_const_constructors") << "the code stays in the message";
    EXPECT_EQ(parsed[3].file, "lib/c.dart");
    EXPECT_EQ(parsed[3].line, 0);
}

TEST(AiAnalyzerSnippets, WindowsAroundDistinctErrorLines)
{
    QStringList numbered;
    for (int n = 1; n <= 20; ++n)
        numbered << QString("line %1").arg(n);
    const QString text = numbered.join('\n');
    const auto reader = [&](const QString& path) { return path == "missing.dart" ? QString() : text; };

    const QString one = AiAnalyzerHelper::formatErrorContextSnippets(
        {diagnostic("error", "lib\\a.dart", 10, "Bad."), diagnostic("warning", "lib/w.dart", 2)}, reader);
    EXPECT_EQ(one, "## Broken code near reported lines (fix these)\n\n"
                   "### lib/a.dart:10 — Bad.\n```\n"
                   "6|line 6\n 7|line 7\n 8|line 8\n 9|line 9\n>10|line 10\n 11|line 11\n 12|line 12\n 13|line 13\n"
                   " 14|line 14\n```");

    const QString edges = AiAnalyzerHelper::formatErrorContextSnippets(
        {diagnostic("error", "a.dart", 1), diagnostic("error", "b.dart", 99)}, reader);
    EXPECT_TRUE(edges.contains("```\n1|line 1\n 2|line 2\n 3|line 3\n 4|line 4\n 5|line 5\n```"))
        << "line 1 opens its window without the marker";
    EXPECT_TRUE(edges.contains("### b.dart:99 — m\n```\n16|line 16\n 17|line 17\n 18|line 18\n 19|line 19\n>20|line 20\n```"))
        << "a line past the end shows the last line";

    QList<AnalyzerDiagnosticModel> many{diagnostic("error", "a.dart", 5), diagnostic("error", "a.dart", 5),
                                        diagnostic("error", "missing.dart", 1)};
    for (int n = 1; n <= 7; ++n)
        many << diagnostic("error", QString("f%1.dart").arg(n), 5);
    const QString capped = AiAnalyzerHelper::formatErrorContextSnippets(many, reader);
    EXPECT_EQ(capped.count("### "), 6);
    EXPECT_EQ(capped.count("### a.dart:5"), 1) << "one snippet per file and line";
    EXPECT_FALSE(capped.contains("missing.dart"));
    EXPECT_TRUE(capped.contains("### f5.dart"));
    EXPECT_FALSE(capped.contains("### f6.dart"));

    EXPECT_EQ(AiAnalyzerHelper::formatErrorContextSnippets({diagnostic("warning", "a.dart", 1)}, reader), "");
}

class AiAnalyzerDart : public ::testing::Test {
protected:
    FakeToolBin tools;
    QTemporaryDir project;
    QString root = project.path();
    QString log = tools.root() + "/dart.log";

    void SetUp() override
    {
        tools.addFlutterSdk();
        tools.setEnv("FAKE_DART_LOG", log.toLocal8Bit());
        writeTreeFile(root + "/pubspec.yaml", "name: app\n");
    }
    void dartPrints(const QByteArray& text)
    {
        const QString file = tools.root() + "/dart.out";
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        tools.setEnv("FAKE_DART_OUTPUT", file.toLocal8Bit());
    }
};

TEST_F(AiAnalyzerDart, WarningAloneFailsAndErrorsBind)
{
    dartPrints("warning • lib/a.dart:3:1 • Unused import.\ninfo • lib/b.dart:1:1 • Style.\n");
    const AiToolResult warning = runTask(AiAnalyzerHelper::runVerifyCommand("dart analyze", root));
    EXPECT_FALSE(warning.success);
    EXPECT_EQ(warning.kind, AiToolKind::analyze);
    EXPECT_EQ(warning.id, "analyze:" + root);
    EXPECT_EQ(warning.command, "dart analyze: 1 issue(s)");
    EXPECT_EQ(warning.error, "1 analyzer issue(s)");
    EXPECT_EQ(warning.output, "warning • lib/a.dart:3:1 • Unused import.") << "no BINDING line, info left out";
    EXPECT_FALSE(warning.exitCode);

    dartPrints("error • lib/a.dart:3:1 • Broken.\nwarning • lib/a.dart:4:1 • Unused.\n");
    const AiToolResult error = runTask(AiAnalyzerHelper::runVerifyCommand("flutter analyze", root));
    EXPECT_EQ(error.output,
              "BINDING: dart analyze found 1 error(s). Do NOT finish, submit, or mark verify done until these are fixed. "
              "Fix with ```orvane-str-replace``` / ```orvane-write```, then re-run dart analyze.\n\n"
              "error • lib/a.dart:3:1 • Broken.\nwarning • lib/a.dart:4:1 • Unused.");
    EXPECT_EQ(error.error, "2 analyzer issue(s)");

    dartPrints("info • lib/b.dart:1:1 • Style.\nhint • lib/b.dart:2:1 • Maybe.\n");
    const AiToolResult clean = runTask(AiAnalyzerHelper::runVerifyCommand("dart analyze", root));
    EXPECT_TRUE(clean.success);
    EXPECT_EQ(clean.command, "dart analyze: clean");
    EXPECT_EQ(clean.output, "No dart analyze errors or warnings.");
    EXPECT_FALSE(clean.error);
}

TEST_F(AiAnalyzerDart, AToolThatFailsIsNoCleanProject)
{
    tools.setEnv("FAKE_DART_EXIT", "64");
    dartPrints("");
    const AiToolResult exited = runTask(AiAnalyzerHelper::runVerifyCommand("dart analyze", root));
    EXPECT_FALSE(exited.success);
    EXPECT_TRUE(exited.output.contains("Analyzer tool failed — dart analyze exited with code 64")) << exited.output.toStdString();

    // Reported diagnostics with the usual failing exit code are the result, not a tool failure.
    tools.setEnv("FAKE_DART_EXIT", "3");
    dartPrints("error • lib/a.dart:3:1 • Broken.\n");
    const QList<AnalyzerDiagnosticModel> reported = runTask(AiAnalyzerHelper::runDartAnalyze(root));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].message, "Broken.");

    tools.setEnv("PATH", tools.root().toLocal8Bit() + "/nothing:/usr/bin:/bin");
    const QList<AnalyzerDiagnosticModel> unstartable = runTask(AiAnalyzerHelper::runDartAnalyze(root));
    ASSERT_EQ(unstartable.size(), 1);
    EXPECT_EQ(unstartable[0].source, AiAnalyzerHelper::toolFailedCode);
    EXPECT_TRUE(unstartable[0].message.startsWith("Analyzer tool failed — dart analyze could not run"));
}

TEST_F(AiAnalyzerDart, TimeLimitKillsTheToolAndFails)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    const QString pidFile = tools.root() + "/dart.pid";
    tools.setEnv("FAKE_DART_PIDFILE", pidFile.toLocal8Bit());
    tools.setEnv("FAKE_DART_SLEEP", "600");
    auto result = startTask(AiAnalyzerHelper::runDartAnalyze(root));
    ASSERT_TRUE(processEventsWhile([&] { return !QFile::exists(pidFile) || QFileInfo(pidFile).size() == 0; }));
    QFile pidText(pidFile);
    ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidText.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);

    clock.advance(119s);
    drainEvents();
    EXPECT_FALSE(*result);
    EXPECT_EQ(::kill(pid, 0), 0) << "still running before the limit";
    clock.advance(1s);
    ASSERT_TRUE(processEventsWhile([&] { return !*result; }));
    ASSERT_EQ((*result)->size(), 1);
    EXPECT_EQ((*result)->first().message, "Analyzer tool failed — dart analyze timed out after 120s — process killed");
    EXPECT_TRUE(processEventsWhile([&] { return ::kill(pid, 0) == 0; })) << "the child is gone";
}

TEST_F(AiAnalyzerDart, CacheSparesASecondAnalysisForOneAndAHalfSeconds)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    writeTreeFile(root + "/lib/main.dart", "const key = 'YOUR_API_KEY';\n");
    const QMap<QString, QString> overrides{{"lib/extra.dart", "void main() {}\n"}};

    const AiAnalyzeDetailedResult first = runTask(AiAnalyzerHelper::runAnalyzeToolDetailed(overrides, root));
    EXPECT_EQ(countLines(log), 1);
    ASSERT_EQ(first.diagnostics.size(), 1) << "the placeholder scan joins the analyzer's findings";
    EXPECT_EQ(first.diagnostics[0].source, "orvane-placeholder");
    EXPECT_TRUE(first.result.output.startsWith(AiAnalyzerHelper::liveBuffersNote + "\n\nBINDING: dart analyze found 1"));

    clock.advance(1499ms);
    runTask(AiAnalyzerHelper::runAnalyzeToolDetailed(overrides, root));
    EXPECT_EQ(countLines(log), 1) << "within 1.5 s the same state is not analyzed again";

    runTask(AiAnalyzerHelper::runAnalyzeToolDetailed(QMap<QString, QString>{{"lib/extra.dart", "void main() { }\n"}}, root));
    EXPECT_EQ(countLines(log), 2) << "an edited text is another state";

    clock.advance(1500ms);
    const AiAnalyzeDetailedResult late = runTask(AiAnalyzerHelper::runAnalyzeToolDetailed(std::nullopt, root));
    EXPECT_EQ(countLines(log), 3);
    EXPECT_TRUE(late.result.output.startsWith("BINDING:")) << "no note without unsaved texts";
}

TEST(AiAnalyzerWeb, DartCommandsInAWebProjectRunTheWebCheck)
{
    QTemporaryDir project;
    writeTreeFile(project.path() + "/index.html", "<html></html>");
    const AiToolResult result = runTask(AiAnalyzerHelper::runVerifyCommand("flutter analyze", project.path()));
    EXPECT_EQ(result.output, "flutter analyze does not apply to Web projects; ran web check on HTML/CSS/JS instead.\n\n"
                             "No web check errors or warnings.");
    EXPECT_EQ(result.command, "web check: clean");
    EXPECT_TRUE(runTask(AiAnalyzerHelper::runDartAnalyze(project.path())).isEmpty());
}
