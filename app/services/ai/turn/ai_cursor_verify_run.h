#pragma once
// The verification run the coding agent asks for through the IDE's bridge:
// the analyzer (dart analyze, or the web checks over the unsaved texts, each
// with the placeholder scan), for Next.js projects a production build, and a
// health probe of the running preview, merged into one snapshot. The turn
// engine answers the agent with a clean line or with formatForAgentFix.

#include "services/ai/tools/ai_analyzer_runs.h"
#include "services/ai/core/ai_tool_result.h"
#include "services/preview/web_preview_health_helper.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct AiCursorVerifySnapshot {
    // The combined verdict: analyzer or web check, merged with next build and
    // the preview.
    AiToolResult analyzeResult;
    // "dart analyze", "web check", "web check + tsc" or "web check + next build".
    QString verifyLabel;
    // Snippets of broken code and the preview error; empty when clean.
    QString errorContext;

    bool isClean() const { return analyzeResult.success; }
    // The fix request for the agent.
    QString formatForAgentFix() const;
};

// The checks a verification run performs, one method each.
class AiCursorVerifyChecks {
public:
    virtual ~AiCursorVerifyChecks() = default;
    virtual QCoro::Task<AiAnalyzeDetailedResult> analyze(QMap<QString, QString> contentOverrides,
                                                         QString projectRoot) = 0;
    virtual QCoro::Task<QList<AnalyzerDiagnosticModel>> nextBuild(QString projectRoot) = 0;
    virtual QCoro::Task<WebPreviewHealthResult> probePreview(bool webProject, QStringList editedPaths,
                                                             QString projectRoot) = 0;

    // The analyzer runs, the Next.js build check and the preview probe.
    static AiCursorVerifyChecks& standard();
};

namespace AiCursorVerifyOrchestrator {

using FileReader = std::function<QString(const QString& path)>;

QCoro::Task<AiCursorVerifySnapshot> run(QMap<QString, QString> contentOverrides, QStringList editedPaths,
                                        QString projectRoot, std::optional<QString> projectTypeId, FileReader reader,
                                        AiCursorVerifyChecks* checks = nullptr);

} // namespace AiCursorVerifyOrchestrator
