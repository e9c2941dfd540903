#pragma once
// From the language servers' diagnostics to the application's: records for
// the store, the workspace list it publishes, the explorer's error marks, the
// problems panel's issues, and the way to a diagnostic's place in the editor.

#include "model/ide/analyzer_diagnostic_model.h"
#include "model/ide/code_issue.h"
#include "model/ide/ide_diagnostic_mark.h"
#include "services/lsp/lsp_errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

class ControllerAnalyzer;
class ControllerIdeSession;

class ScrivDiagnosticsBridge {
public:
    // The canonical file path of a "file:" URI; none for another scheme or a
    // text that is not a URI.
    static std::optional<QString> canonicalPathFromLspUri(const QString& uri);
    // The path relative to the root with "/"; none when it lies outside.
    static std::optional<QString> relativePathInProject(const QString& path, const QString& projectRoot);
    // Maps with a severity of 1 or more, in order; others are dropped.
    static QList<LspErrors> lspErrorsFromRawDiagnostics(const QVariantList& diagnostics);
    static QList<AnalyzerDiagnosticModel> toAnalyzerModels(const QList<LspErrors>& errors, const QString& relativePath,
                                                           const QString& serverId);
    // Every file's records in one list sorted by file, line, column, into the store.
    static void publishWorkspaceDiagnostics(const QHash<QString, QList<AnalyzerDiagnosticModel>>& fileMap,
                                            const QString& projectRoot, ControllerAnalyzer& store);
    // Files with an error and every ancestor folder of them are marked as
    // errors; warnings mark nothing.
    static QHash<QString, IdeDiagnosticMark> explorerMarksByPath(const QList<AnalyzerDiagnosticModel>& diagnostics);
    static QList<CodeIssue> codeIssuesFromDiagnostics(const QList<AnalyzerDiagnosticModel>& diagnostics);
    // Reveals the file in the explorer and opens it (at the line when above
    // 0, asking for the diagnostic's popup when there is a message too).
    static void navigateToDiagnostic(const QString& filePath, int line, int column, const QString& message,
                                     bool isError, ControllerIdeSession& session);

    ScrivDiagnosticsBridge() = delete;
};
