/*
 * Carries language-server diagnostics to the places that show them. File URIs become
 * project-relative paths, raw entries become analyzer records, and the records of all files are
 * merged into one sorted list for the store. From such records it also derives explorer marks and
 * the issue list, and it opens the editor at a chosen problem. No state is kept here: results are
 * returned or handed to the store or session passed in.
 */
#include "controller/analyzer_controller/scriv_diagnostics_bridge.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/lsp/lsp_file_path.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <tuple>

namespace {

QString slashed(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A missing or non-numeric value counts as 0, which the callers' added 1 turns into the first line
// or column.
int number(const QVariant& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : 0;
}

// An empty path is ignored, which also covers the empty first parent of a path that starts with a
// slash. For a path already marked, raisedMark decides between the old and the new mark.
void raise(QHash<QString, IdeDiagnosticMark>& marks, const QString& path, IdeDiagnosticMark mark)
{
    if (path.isEmpty() || mark == IdeDiagnosticMark::none)
        return;
    auto found = marks.find(path);
    if (found == marks.end())
        marks.insert(path, mark);
    else
        *found = raisedMark(*found, mark);
}

} // namespace

std::optional<QString> ScrivDiagnosticsBridge::canonicalPathFromLspUri(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return std::nullopt;
    const QString local = url.toLocalFile();
    if (local.isEmpty())
        return std::nullopt;
    return lspCanonicalFilePath(local);
}

std::optional<QString> ScrivDiagnosticsBridge::relativePathInProject(const QString& path, const QString& projectRoot)
{
    // Both sides are canonicalised first, so that two spellings of one location compare alike.
    // With root /p, /p/lib/a.dart gives lib/a.dart, whereas /q/a.dart gives ../q/a.dart and is
    // refused. The absolute check covers paths that cannot be expressed relative to the root, such
    // as those on another Windows drive.
    const QString root = lspCanonicalFilePath(projectRoot);
    const QString relative = slashed(QDir(root).relativeFilePath(lspCanonicalFilePath(path)));
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        return std::nullopt;
    return relative;
}

QList<LspErrors> ScrivDiagnosticsBridge::lspErrorsFromRawDiagnostics(const QVariantList& diagnostics)
{
    return lspErrorsFromDiagnostics(diagnostics);
}

QList<AnalyzerDiagnosticModel> ScrivDiagnosticsBridge::toAnalyzerModels(const QList<LspErrors>& errors,
                                                                        const QString& relativePath,
                                                                        const QString& serverId)
{
    QList<AnalyzerDiagnosticModel> models;
    models.reserve(errors.size());
    for (const LspErrors& error : errors) {
        const QVariantMap start = error.range.value(QStringLiteral("start")).toMap();
        const QVariantMap end = error.range.value(QStringLiteral("end")).toMap();
        AnalyzerDiagnosticModel model;
        model.file = relativePath;
        model.line = number(start.value(QStringLiteral("line"))) + 1;
        model.column = number(start.value(QStringLiteral("character"))) + 1;
        model.endColumn = number(end.value(QStringLiteral("character"))) + 1;
        model.message = error.message;
        model.source = serverId;
        // Severities other than 1 and 2, an unset one included, are shown as info.
        model.severity = error.severity == 1   ? QStringLiteral("error")
                         : error.severity == 2 ? QStringLiteral("warning")
                                               : QStringLiteral("info");
        models.append(std::move(model));
    }
    return models;
}

void ScrivDiagnosticsBridge::publishWorkspaceDiagnostics(const QHash<QString, QList<AnalyzerDiagnosticModel>>& fileMap,
                                                         const QString&, ControllerAnalyzer& store)
{
    // The store's list is replaced whole, so the map must hold the diagnostics of every file that
    // should stay visible; an empty map clears them.
    QList<AnalyzerDiagnosticModel> all;
    for (const QList<AnalyzerDiagnosticModel>& records : fileMap)
        all.append(records);
    // Hash iteration order is arbitrary, so sorting gives listeners a steady order. Stability
    // keeps diagnostics at the same position in the order their file's list had.
    std::stable_sort(all.begin(), all.end(), [](const AnalyzerDiagnosticModel& a, const AnalyzerDiagnosticModel& b) {
        return std::tuple(a.file, a.line, a.column) < std::tuple(b.file, b.line, b.column);
    });
    store.setDiagnostics(std::move(all));
}

QHash<QString, IdeDiagnosticMark> ScrivDiagnosticsBridge::explorerMarksByPath(
    const QList<AnalyzerDiagnosticModel>& diagnostics)
{
    QHash<QString, IdeDiagnosticMark> marks;
    for (const AnalyzerDiagnosticModel& diagnostic : diagnostics) {
        if (diagnostic.severity != QLatin1String("error"))
            continue;
        const QString path = slashed(diagnostic.file).trimmed();
        if (path.isEmpty())
            continue;
        raise(marks, path, IdeDiagnosticMark::error);
        const QStringList parts = path.split(QLatin1Char('/'));
        // Marks each parent folder, so that a collapsed folder shows the error inside it. For
        // lib/ui/a.dart the loop marks lib and lib/ui; it stops short of the full path, which is
        // marked above.
        for (qsizetype n = 1; n < parts.size(); ++n)
            raise(marks, parts.mid(0, n).join(QLatin1Char('/')), IdeDiagnosticMark::error);
    }
    return marks;
}

QList<CodeIssue> ScrivDiagnosticsBridge::codeIssuesFromDiagnostics(const QList<AnalyzerDiagnosticModel>& diagnostics)
{
    QList<CodeIssue> issues;
    issues.reserve(diagnostics.size());
    for (const AnalyzerDiagnosticModel& diagnostic : diagnostics) {
        CodeIssue issue;
        issue.type = diagnostic.severity == QLatin1String("error")     ? CodeIssueType::error
                     : diagnostic.severity == QLatin1String("warning") ? CodeIssueType::warning
                                                                       : CodeIssueType::info;
        issue.file = slashed(diagnostic.file);
        issue.line = diagnostic.line;
        issue.column = diagnostic.column;
        issue.message = diagnostic.message;
        issues.append(std::move(issue));
    }
    // Issues that compare equal keep the order of the incoming diagnostics.
    std::stable_sort(issues.begin(), issues.end(), compareCodeIssuesByLine);
    return issues;
}

void ScrivDiagnosticsBridge::navigateToDiagnostic(const QString& filePath, int line, int column, const QString& message,
                                                  bool isError, ControllerIdeSession& session)
{
    const QString path = filePath.trimmed();
    if (path.isEmpty())
        return;
    const QString relative = session.resolveEditorRelativePath(path);
    session.revealPathInExplorer(relative);
    const QString text = message.trimmed();
    std::optional<PendingDiagnosticPopup> popup;
    // A popup needs both a text and a line to attach to, so a blank message or a line below 1
    // opens the file without one.
    if (!text.isEmpty() && line > 0)
        popup = PendingDiagnosticPopup{relative, line, text, isError};
    if (line < 1)
        session.openFileInEditor(relative);
    else
        session.openFileAtLine(relative, line, std::max(1, column), popup);
}
