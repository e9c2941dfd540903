/*
 * A test sets `analysis`, `next` and `preview` before the run, and each awaited check hands back a
 * copy, so repeated checks in one run give the same answer until the test changes the field. The
 * inputs kept are those of the latest call, since a later call overwrites them.
 */
#pragma once
// The checks of a verification run as a test sets them: a fixed analysis,
// next build findings and preview health, with what the run passed in.

#include "services/ai/turn/ai_cursor_verify_run.h"

#include <optional>

class FakeVerifyChecks final : public AiCursorVerifyChecks {
public:
    // Just the flag and the command text follow `success`; error and output are taken as given, so
    // a failed result may carry no error.
    static AiToolResult analyzeResult(bool success, std::optional<QString> error = std::nullopt, QString output = {})
    {
        AiToolResult result;
        result.id = QStringLiteral("analyze:/p");
        result.kind = AiToolKind::analyze;
        result.success = success;
        result.command = success ? QStringLiteral("dart analyze: clean") : QStringLiteral("dart analyze: 1 issue(s)");
        result.output = std::move(output);
        result.error = std::move(error);
        return result;
    }

    AiAnalyzeDetailedResult analysis{{}, analyzeResult(true, std::nullopt, QStringLiteral("No dart analyze errors or warnings."))};
    QList<AnalyzerDiagnosticModel> next;
    WebPreviewHealthResult preview;
    QMap<QString, QString> seenOverrides;
    // Stays nullopt until the first probe, which separates "not probed" from "probed with web
    // false".
    std::optional<bool> probedWeb;
    QStringList probedPaths;
    int nextBuilds = 0;

    QCoro::Task<AiAnalyzeDetailedResult> analyze(QMap<QString, QString> overrides, QString) override
    {
        seenOverrides = overrides;
        AiAnalyzeDetailedResult copy = analysis; // co_return would move the member out
        co_return copy;
    }
    QCoro::Task<QList<AnalyzerDiagnosticModel>> nextBuild(QString) override
    {
        ++nextBuilds;
        QList<AnalyzerDiagnosticModel> copy = next;
        co_return copy;
    }
    QCoro::Task<WebPreviewHealthResult> probePreview(bool web, QStringList editedPaths, QString) override
    {
        probedWeb = web;
        probedPaths = editedPaths;
        WebPreviewHealthResult copy = preview;
        co_return copy;
    }
};
