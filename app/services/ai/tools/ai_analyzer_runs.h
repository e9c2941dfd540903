#pragma once
// Analyzer runs in the forms the coding agent reads: `dart analyze` for a
// Flutter project, the static web checks over the editor's unsaved texts for
// a web project, each with the source placeholder scan; the diagnostics as a
// tool result with a binding instruction, and code snippets around the
// reported error lines.
//
// A tool that fails is never read as a clean project: when `dart analyze`
// cannot run, runs past its time limit (its process tree is killed) or exits
// with a failure without reporting any diagnostic, the run reports one error
// diagnostic with the code "orvane-tool-failed", which fails verification.
//
// The one piece of state is a single-entry cache of the last project
// analysis, reused for 1.5 s (application clock) when the root and the
// unsaved texts are the same.

#include "services/ai/core/ai_tool_result.h"
#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

struct AiAnalyzeDetailedResult {
    // Every diagnostic found, of every severity.
    QList<AnalyzerDiagnosticModel> diagnostics;
    AiToolResult result;
};

namespace AiAnalyzerHelper {

inline constexpr std::chrono::milliseconds analyzeCacheLifetime{1500};
inline constexpr std::chrono::milliseconds dartAnalyzeTimeout{120000};
inline constexpr int maxErrorSnippets = 6;
inline constexpr int snippetContextLines = 4;
inline const QString toolFailedCode = QStringLiteral("orvane-tool-failed");
inline const QString liveBuffersNote = QStringLiteral("Analyzed live IDE session buffers (not stale on-disk export).");

// The label is "web check" for a web project root, else "dart analyze".
QCoro::Task<AiAnalyzeDetailedResult> runAnalyzeToolDetailed(std::optional<QMap<QString, QString>> contentOverrides,
                                                            QString projectRoot);
QCoro::Task<AiToolResult> runAnalyzeTool(QString projectRoot);
// Answers "web check", "dart analyze" and "flutter analyze" (trimmed);
// anything else gets runAnalyzeTool. These runs use neither the cache nor the
// placeholder scan.
QCoro::Task<AiToolResult> runVerifyCommand(QString command, QString projectRoot);
QCoro::Task<QList<AnalyzerDiagnosticModel>> runWebCheck(QString projectRoot);
// The cached or fresh diagnostics: the checker's, then the placeholder scan's.
QCoro::Task<QList<AnalyzerDiagnosticModel>> analyzeProject(std::optional<QMap<QString, QString>> contentOverrides,
                                                           QString projectRoot);
// Empty for a web project root; reads the saved files.
QCoro::Task<QList<AnalyzerDiagnosticModel>> runDartAnalyze(QString projectRoot);

// Lines holding "•" whose first field is a severity.
QList<AnalyzerDiagnosticModel> parseAnalyzeOutput(const QString& output);
// "## Broken code near reported lines (fix these)" and up to six windows of
// ±4 lines around distinct error lines; empty without errors. `reader` gives a
// path's current text, empty when it has none.
QString formatErrorContextSnippets(const QList<AnalyzerDiagnosticModel>& diagnostics,
                                   const std::function<QString(const QString&)>& reader);
// "severity • file:line:column • message"
QString diagnosticLine(const AnalyzerDiagnosticModel& diagnostic);

} // namespace AiAnalyzerHelper
