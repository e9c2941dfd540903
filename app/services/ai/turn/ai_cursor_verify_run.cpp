/*
 * Runs the analyzer, then a build for Next.js projects, then a probe of the live preview, one
 * after the other, and folds each outcome into a single snapshot. The verdict can only get worse
 * on the way: both merge steps set success to false and neither sets it back to true. Earlier
 * output, errors and snippets are kept, with the later ones appended. The checks are reached
 * through an interface, so a caller can hand in its own set, and a shared standard set is used
 * otherwise. The finished snapshot can then be turned into a fix request for the agent.
 */
#include "services/ai/turn/ai_cursor_verify_run.h"

#include "kernels/js/js_text.h"
#include "services/project/ai_analyzer_helper.h"
#include "services/preview/next_project_helper.h"
#include "services/runtime/web_next_build_check_helper.h"

#include <QStringList>

namespace {

// The parts that are not blank (the first trimmed), joined.
QString joinedWith(const QString& previous, const QString& addition, const QString& separator)
{
    const QString before = previous.trimmed();
    return before.isEmpty() ? addition : before + separator + addition;
}

// The result is a failure even if no diagnostic is an error, so it must be called with a non-empty
// list, as run does. Three diagnostics with one error among them give the command "next build: 3
// issue(s)" and the error text "next build: 1 error(s)".
AiToolResult mergeDiagnosticsIntoAnalyze(const AiToolResult& previous, const QList<AnalyzerDiagnosticModel>& diagnostics)
{
    QStringList lines{QStringLiteral("## next build")};
    int errors = 0;
    for (const AnalyzerDiagnosticModel& diagnostic : diagnostics) {
        lines << AiAnalyzerHelper::diagnosticLine(diagnostic);
        errors += diagnostic.isError() ? 1 : 0;
    }
    AiToolResult merged = previous;
    merged.output = joinedWith(previous.output, lines.join(QLatin1Char('\n')), QStringLiteral("\n")).trimmed();
    const QString summary = QStringLiteral("next build: ") + QString::number(diagnostics.size()) + QStringLiteral(" issue(s)");
    // After a success the old command has nothing to report and is replaced. After a failure it
    // stays in front, so the line names each check that failed.
    merged.command = previous.success ? summary : previous.command + QStringLiteral("; ") + summary;
    merged.error = joinedWith(previous.error.value_or(QString()),
                              QStringLiteral("next build: ") + QString::number(errors) + QStringLiteral(" error(s)"),
                              QStringLiteral("\n"));
    merged.exitCode = previous.exitCode.value_or(1);
    merged.success = false;
    return merged;
}

class StandardVerifyChecks final : public AiCursorVerifyChecks {
public:
    // The parameters are taken by value because a coroutine keeps them in its own frame.
    // References could dangle once it is suspended and the caller's temporaries are gone.
    QCoro::Task<AiAnalyzeDetailedResult> analyze(QMap<QString, QString> contentOverrides, QString projectRoot) override
    {
        auto running = AiAnalyzerHelper::runAnalyzeToolDetailed(std::move(contentOverrides), std::move(projectRoot));
        co_return co_await running;
    }
    QCoro::Task<QList<AnalyzerDiagnosticModel>> nextBuild(QString projectRoot) override
    {
        auto checking = WebNextBuildCheckHelper::checkProject(std::move(projectRoot));
        co_return co_await checking;
    }
    // The edited paths and the project root matter for web projects only; the Flutter probe takes
    // no arguments.
    QCoro::Task<WebPreviewHealthResult> probePreview(bool webProject, QStringList editedPaths,
                                                     QString projectRoot) override
    {
        if (webProject) {
            auto probing = WebPreviewHealthHelper::probeProject(std::move(editedPaths), std::move(projectRoot));
            co_return co_await probing;
        }
        auto probing = WebPreviewHealthHelper::probeFlutterPreview();
        co_return co_await probing;
    }
};

} // namespace

// Created on the first call and shared from then on. The object has no fields, so overlapping runs
// share no state through it, and callers must not delete it.
AiCursorVerifyChecks& AiCursorVerifyChecks::standard()
{
    static StandardVerifyChecks checks;
    return checks;
}

QString AiCursorVerifySnapshot::formatForAgentFix() const
{
    QStringList lines{
        QStringLiteral("Fix these Orvane verify failures only. Do not start other feature work."),
        QString(),
        QStringLiteral("PRESERVE cinematic craft while fixing: never strip `data-pin-story` / `data-hscroll` / "
                       "`data-stack-cards` / `data-clip-reveal` / `data-parallax` / `data-motion-throughline` / "
                       "`data-section`, and never replace `lib/motion.ts` with a fade-up-only stub. Prefer surgical "
                       "TypeScript / import / type fixes."),
        QString(),
        QStringLiteral("## ") + verifyLabel,
        analyzeResult.success ? QStringLiteral("clean") : analyzeResult.error.value_or(QStringLiteral("dirty")),
    };
    // Whitespace-only output is left out altogether, so the agent does not get an empty code
    // block.
    if (!jsIsBlank(analyzeResult.output))
        lines << QString() << QStringLiteral("```text") << analyzeResult.output << QStringLiteral("```");
    if (!jsIsBlank(errorContext))
        lines << QString() << errorContext.trimmed();
    lines << QString() << QStringLiteral("Patch every listed issue, re-verify yourself, then stop when clean.");
    return lines.join(QLatin1Char('\n')).trimmed();
}

namespace AiCursorVerifyOrchestrator {

QCoro::Task<AiCursorVerifySnapshot> run(QMap<QString, QString> contentOverrides, QStringList editedPaths,
                                        QString projectRoot, std::optional<QString> projectTypeId, FileReader reader,
                                        AiCursorVerifyChecks* checks)
{
    // The reference is held across every suspension of this coroutine, so a caller's own checks
    // object must stay alive until the task has finished.
    AiCursorVerifyChecks& check = checks ? *checks : AiCursorVerifyChecks::standard();
    AiCursorVerifySnapshot snapshot;
    snapshot.verifyLabel = AiAnalyzerHelper::verifyCommandFor(projectTypeId, true, projectRoot);

    auto analyzing = check.analyze(contentOverrides, projectRoot);
    const AiAnalyzeDetailedResult detailed = co_await analyzing;
    snapshot.analyzeResult = detailed.result;
    // Snippets are added just for a failed analysis, so findings that did not fail it leave the
    // error context empty.
    if (!detailed.result.success)
        snapshot.errorContext = AiAnalyzerHelper::formatErrorContextSnippets(detailed.diagnostics, reader);

    if (NextProjectHelper::isNextProjectPath(projectRoot)) {
        auto building = check.nextBuild(projectRoot);
        const QList<AnalyzerDiagnosticModel> next = co_await building;
        // An empty list is taken as a build without findings and leaves the analyzer's verdict as
        // it was.
        if (!next.isEmpty()) {
            snapshot.analyzeResult = mergeDiagnosticsIntoAnalyze(snapshot.analyzeResult, next);
            const QString snippets = AiAnalyzerHelper::formatErrorContextSnippets(next, reader);
            if (!snippets.isEmpty())
                snapshot.errorContext = joinedWith(snapshot.errorContext, snippets, QStringLiteral("\n\n"));
        }
    }

    const bool web = AiAnalyzerHelper::isWebProject(projectTypeId, projectRoot);
    auto probing = check.probePreview(web, editedPaths, projectRoot);
    const WebPreviewHealthResult preview = co_await probing;
    // A preview that is not running is no failure; the verdict changes only if it runs and is
    // unhealthy.
    if (preview.running && !preview.healthy) {
        const QString summary = preview.summary();
        const QString previewError =
            QStringLiteral("Live preview is broken (") + summary +
            QStringLiteral("). Fix the runtime/preview error and confirm the app/site/game looks correct in the "
                           "preview pane before finishing — do not add stub pages or claim done while verify is "
                           "still red.");
        // The untouched copy is needed because broken.success is overwritten first, while the
        // command below still depends on the earlier verdict. After a failed build the command
        // reads like "next build: 2 issue(s); " plus the preview summary; after a success it is
        // the summary alone.
        const AiToolResult previous = snapshot.analyzeResult;
        AiToolResult broken = previous;
        broken.success = false;
        broken.command = previous.success ? summary : previous.command + QStringLiteral("; ") + summary;
        broken.output = joinedWith(previous.output, previewError, QStringLiteral("\n\n"));
        broken.error = joinedWith(previous.error.value_or(QString()), previewError, QStringLiteral("\n"));
        // The probe's status code is used only if no earlier check left an exit code.
        broken.exitCode = previous.exitCode ? previous.exitCode : preview.statusCode;
        snapshot.analyzeResult = broken;
        snapshot.errorContext = joinedWith(snapshot.errorContext, previewError, QStringLiteral("\n\n"));
    }
    co_return snapshot;
}

} // namespace AiCursorVerifyOrchestrator
