/*
 * Runs the verify orchestrator on small temporary projects and checks the snapshot it returns:
 * label, command, output, error, exit code and the error context for the fixer. Fixture tests
 * first set the analysis, preview or next-build findings on a fake checks object, then call
 * verify() and read both the snapshot and what the fake recorded. One test passes no checks object
 * and drives the run through a fake tool bin instead. The remaining tests cover the fix-request
 * text and the user phrases that skip verification.
 */
#include "services/ai/turn/ai_cursor_verify_run.h"

#include "services/ai/turn/ai_cursor_verify_skip_helper.h"

#include "support/ai/fake_verify_checks.h"
#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/fake_tool_bin.h"
#include "support/temp_tree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Compared as whole text in the output, error and error context, so the status number in it must
// match the 500 set on the fake preview.
const QString previewError =
    "Live preview is broken (preview HTTP 500). Fix the runtime/preview error and confirm the app/site/game looks "
    "correct in the preview pane before finishing — do not add stub pages or claim done while verify is still red.";

} // namespace

class AiVerifyRun : public ::testing::Test {
protected:
    // Must stay declared before root, which is initialised from its path.
    QTemporaryDir project;
    QString root = project.path();
    FakeVerifyChecks checks;

    // Each fixture test starts with a pubspec.yaml; the next-build test removes it before writing
    // its web files.
    void SetUp() override { writeTreeFile(root + "/pubspec.yaml", "name: app\n"); }
    AiCursorVerifySnapshot verify(std::optional<QString> typeId = std::nullopt)
    {
        return runTask(AiCursorVerifyOrchestrator::run({{"lib/a.dart", "x"}}, {"lib/a.dart"}, root, typeId,
                                                       [](const QString&) { return QString("a\nb\nc"); }, &checks));
    }
};

TEST_F(AiVerifyRun, CleanAnalyzerWithAStoppedOrHealthyPreviewIsClean)
{
    for (const bool running : {false, true}) {
        // The first two flags move together: false/false is a stopped preview, true/true a healthy
        // one. A broken preview is true/false.
        checks.preview = WebPreviewHealthResult{running, running, "http://127.0.0.1:3850/", 200, {}};
        const AiCursorVerifySnapshot snapshot = verify();
        EXPECT_TRUE(snapshot.isClean());
        EXPECT_EQ(snapshot.verifyLabel, "dart analyze");
        EXPECT_EQ(snapshot.errorContext, "");
        EXPECT_EQ(snapshot.analyzeResult.command, "dart analyze: clean");
    }
    // The contents map handed to run() must reach the checks unchanged as overrides.
    EXPECT_EQ(checks.seenOverrides, (QMap<QString, QString>{{"lib/a.dart", "x"}}));
    EXPECT_EQ(checks.probedWeb, false);
    EXPECT_EQ(checks.nextBuilds, 0);
}

TEST_F(AiVerifyRun, BrokenPreviewTurnsACleanRunRed)
{
    checks.preview = WebPreviewHealthResult{true, false, "http://127.0.0.1:3850/", 500, {}};
    const AiCursorVerifySnapshot clean = verify();
    EXPECT_FALSE(clean.isClean());
    EXPECT_EQ(clean.analyzeResult.command, "preview HTTP 500");
    EXPECT_EQ(clean.analyzeResult.output, "No dart analyze errors or warnings.\n\n" + previewError);
    EXPECT_EQ(clean.analyzeResult.error, previewError);
    // The preview's HTTP status becomes the exit code, because the analyzer itself found nothing.
    EXPECT_EQ(clean.analyzeResult.exitCode, 500);
    EXPECT_EQ(clean.errorContext, previewError);

    // Now both sources fail. Their texts are joined with the analyzer first: "; " in the command,
    // a newline in the error.
    checks.analysis = {{AnalyzerDiagnosticModel{"lib/a.dart", 2, 1, "Broken.", "error", {}}},
                       FakeVerifyChecks::analyzeResult(false, "1 analyzer issue(s)", "error • lib/a.dart:2:1 • Broken.")};
    const AiCursorVerifySnapshot dirty = verify();
    EXPECT_EQ(dirty.analyzeResult.command, "dart analyze: 1 issue(s); preview HTTP 500");
    EXPECT_EQ(dirty.analyzeResult.error, "1 analyzer issue(s)\n" + previewError);
    EXPECT_TRUE(dirty.errorContext.startsWith("## Broken code near reported lines (fix these)\n\n### lib/a.dart:2 — Broken."));
    // The preview message comes last, one blank line after the closing code fence.
    EXPECT_TRUE(dirty.errorContext.endsWith("```\n\n" + previewError));
}

TEST_F(AiVerifyRun, NextBuildFindingsMergeIntoTheVerdict)
{
    QFile::remove(root + "/pubspec.yaml");
    writeTreeFile(root + "/package.json", "{\"dependencies\": {\"next\": \"15.0.0\"}}");
    writeTreeFile(root + "/next.config.js", "module.exports = {}");
    writeTreeFile(root + "/app/page.tsx", "export default 1");
    // The analyzer half is clean with empty output, so the merged command and output mention just
    // the next build.
    checks.analysis.result.command = "web check: clean";
    checks.analysis.result.output = "";
    // One error and one warning: the command counts both as 2 issues, while the error text counts
    // 1 error.
    checks.next = {AnalyzerDiagnosticModel{"app/page.tsx", 1, 16, "Type error.", "error", {}},
                   AnalyzerDiagnosticModel{"package.json", 0, 0, "Slow.", "warning", {}}};
    const AiCursorVerifySnapshot snapshot = verify("web_premium");
    EXPECT_EQ(snapshot.verifyLabel, "web check + next build");
    EXPECT_FALSE(snapshot.isClean());
    EXPECT_EQ(snapshot.analyzeResult.command, "next build: 2 issue(s)");
    EXPECT_EQ(snapshot.analyzeResult.output,
              "## next build\nerror • app/page.tsx:1:16 • Type error.\nwarning • package.json:0:0 • Slow.");
    EXPECT_EQ(snapshot.analyzeResult.error, "next build: 1 error(s)");
    EXPECT_EQ(snapshot.analyzeResult.exitCode, 1);
    EXPECT_TRUE(snapshot.errorContext.startsWith("## Broken code near reported lines (fix these)\n\n### app/page.tsx:1"));
    EXPECT_EQ(checks.probedWeb, true);
}

TEST(AiVerifySnapshot, FixRequestText)
{
    // The output keeps its outer spaces inside the fence, but the newlines around "ctx" must not
    // widen the gaps between blocks.
    AiCursorVerifySnapshot snapshot{FakeVerifyChecks::analyzeResult(false, std::nullopt, "  out  "), "web check", "\nctx\n"};
    EXPECT_EQ(snapshot.formatForAgentFix(),
              "Fix these Orvane verify failures only. Do not start other feature work.\n\n"
              "PRESERVE cinematic craft while fixing: never strip `data-pin-story` / `data-hscroll` / "
              "`data-stack-cards` / `data-clip-reveal` / `data-parallax` / `data-motion-throughline` / "
              "`data-section`, and never replace `lib/motion.ts` with a fade-up-only stub. Prefer surgical "
              "TypeScript / import / type fixes.\n\n"
              "## web check\ndirty\n\n```text\n  out  \n```\n\nctx\n\n"
              "Patch every listed issue, re-verify yourself, then stop when clean.");
    // With an empty context, the closing instruction follows the summary word directly.
    const AiCursorVerifySnapshot bare{FakeVerifyChecks::analyzeResult(true), "dart analyze", ""};
    EXPECT_TRUE(bare.formatForAgentFix().contains("## dart analyze\nclean\n\nPatch every listed issue"));
}

TEST(AiVerifyTools, AFailedAnalyzerFailsTheVerification)
{
    FakeToolBin tools;
    tools.addFlutterSdk();
    // The fake dart exits with 70 and no files are passed, so the failure comes from the tool
    // itself. It is reported as one analyzer issue rather than passing as a clean run.
    tools.setEnv("FAKE_DART_EXIT", "70");
    QTemporaryDir project;
    writeTreeFile(project.path() + "/pubspec.yaml", "name: app\n");
    const AiCursorVerifySnapshot snapshot = runTask(AiCursorVerifyOrchestrator::run(
        {}, {}, project.path(), std::nullopt, [](const QString&) { return QString(); }));
    EXPECT_FALSE(snapshot.isClean());
    EXPECT_EQ(snapshot.analyzeResult.error, "1 analyzer issue(s)");
    EXPECT_TRUE(snapshot.analyzeResult.output.contains("Analyzer tool failed — dart analyze exited with code 70"));
}

TEST(AiVerifySkip, MessagesThatAskToLeaveTheAnalyzerAlone)
{
    // Near misses matter here: "WIP" matches as a word but "wipe" does not, "intentional breakage"
    // skips but "break it intentionally" does not, and a plain request to fix the analyzer errors
    // must still verify.
    const struct {
        const char* message;
        bool skip;
    } rows[] = {
        {"", false},
        {"   ", false},
        {"WIP: sketch the header", true},
        {"save it under drafts/wip for now", true},
        {"please ignore the analyzer this time", true},
        {"leave analyzer errors as they are", true},
        {"don't fix the analyzer output", true},
        {"Do not fix existing errors", true},
        {"this is intentional breakage", true},
        {"break it intentionally", false},
        {"wipe the cache", false},
        {"fix the analyzer errors", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AiCursorVerifySkipHelper::shouldSkipVerifyForUserMessage(row.message), row.skip) << row.message;
}
