/*
 * Follows a diagnostic from a language server's raw map, or a line of analyzer text, to the places
 * that show it. Raw maps become errors and then models; models become explorer marks, code issues
 * or the content of the analyzer store; navigating to one sets the selected file, the reveal and
 * the popup in the IDE session. Most checks compare whole lists, so order counts as well as
 * content. The navigation test uses the session of the app container and therefore closes its
 * files at the end.
 */
#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/analyzer_controller/scriv_diagnostics_bridge.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/lsp/lsp_file_path.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

AnalyzerDiagnosticModel record(const QString& file, const QString& severity, int line = 1, int column = 1)
{
    return {file, line, column, QStringLiteral("m"), severity, 0, QStringLiteral("dart")};
}

// An invalid QVariant leaves its key out of the map, so passing {} for the severity tests a
// missing key, while 0 tests a key that is there with a zero. The range is inserted even when it
// is empty.
QVariantMap rawDiagnostic(const QVariant& severity, const QVariantMap& range, const QVariant& message)
{
    QVariantMap raw{{"range", range}};
    if (severity.isValid())
        raw.insert("severity", severity);
    if (message.isValid())
        raw.insert("message", message);
    return raw;
}

// Counts from zero, as the Language Server Protocol does; the models expected below count from
// one.
QVariantMap position(int line, int character)
{
    return {{"line", line}, {"character", character}};
}

} // namespace

TEST(ScrivDiagnosticsBridge, RawDiagnosticsBecomeRecordsAndThoseWithoutASeverityAreDropped)
{
    // Of six entries three stay, those with severity 1, 4 and 2. The one without a severity, the
    // one with 0 and the value that is no map are dropped.
    const QVariantList raw{
        rawDiagnostic(1, {{"start", position(0, 0)}, {"end", position(0, 4)}}, "Undefined name"),
        rawDiagnostic({}, {{"start", position(3, 3)}}, "no severity"),
        rawDiagnostic(0, {}, "severity 0"),
        QVariant(QStringLiteral("not a map")),
        rawDiagnostic(4, {{"start", position(6, 2)}}, {}), // a hint without end or message
        rawDiagnostic(2, {}, "warn"),
    };
    const QList<LspErrors> errors = ScrivDiagnosticsBridge::lspErrorsFromRawDiagnostics(raw);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0].raw, raw[0].toMap());

    const QList<AnalyzerDiagnosticModel> models = ScrivDiagnosticsBridge::toAnalyzerModels(errors, "lib/a.dart", "dart");
    const QList<AnalyzerDiagnosticModel> expected{
        {"lib/a.dart", 1, 1, "Undefined name", "error", 5, "dart"},
        {"lib/a.dart", 7, 3, "", "info", 1, "dart"},
        {"lib/a.dart", 1, 1, "warn", "warning", 1, "dart"},
    };
    EXPECT_EQ(models, expected);
}

TEST(ScrivDiagnosticsBridge, UrisAndPathsInsideAndOutsideTheProject)
{
    QTemporaryDir temp;
    const QString root = temp.filePath("project");
    QDir().mkpath(root + "/lib");
    // Opening for writing creates the empty file, so the path exists on disk when it is resolved;
    // Qt's canonical path of a missing file is empty.
    QFile(root + "/lib/a.dart").open(QIODevice::WriteOnly);
    const QString canonical = lspCanonicalFilePath(root + "/lib/a.dart");

    EXPECT_EQ(ScrivDiagnosticsBridge::canonicalPathFromLspUri(QUrl::fromLocalFile(root + "/lib/a.dart").toString()),
              canonical);
    EXPECT_EQ(ScrivDiagnosticsBridge::canonicalPathFromLspUri("https://example.com/a.dart"), std::nullopt);
    EXPECT_EQ(ScrivDiagnosticsBridge::canonicalPathFromLspUri("::not a uri"), std::nullopt);

    // A root with a trailing slash must give the same relative path as one without.
    EXPECT_EQ(ScrivDiagnosticsBridge::relativePathInProject(canonical, root + "/"), "lib/a.dart");
    EXPECT_EQ(ScrivDiagnosticsBridge::relativePathInProject(temp.filePath("other/x.dart"), root), std::nullopt);
    // The name "project-2" begins with "project", so a bare prefix comparison would count this
    // file as inside. The match has to end at a folder boundary.
    EXPECT_EQ(ScrivDiagnosticsBridge::relativePathInProject(temp.filePath("project-2/x.dart"), root), std::nullopt);
}

TEST(ScrivDiagnosticsBridge, ExplorerMarksClimbToTheAncestorsOfFilesWithErrorsOnly)
{
    const auto marks = ScrivDiagnosticsBridge::explorerMarksByPath({
        record("lib/a.dart", "error"),
        record("lib\\src\\b.dart", "error"),
        record("test/c.dart", "warning"),
        record("  ", "error"),
    });
    // "lib" is reached from both files with errors and appears once. The backslashes of the second
    // path are turned into slashes, the warning marks neither its file nor "test", and the blank
    // path adds nothing.
    const QHash<QString, IdeDiagnosticMark> expected{
        {"lib/a.dart", IdeDiagnosticMark::error},
        {"lib", IdeDiagnosticMark::error},
        {"lib/src/b.dart", IdeDiagnosticMark::error},
        {"lib/src", IdeDiagnosticMark::error},
    };
    EXPECT_EQ(marks, expected);
}

TEST(ControllerAnalyzer, PublishingSortsCountsErrorsAndSignsTheFilesWithErrors)
{
    ControllerAnalyzer store;
    int notified = 0;
    QObject::connect(&store, &ControllerAnalyzer::changed, [&] { ++notified; });

    const QHash<QString, QList<AnalyzerDiagnosticModel>> files{
        {"lib/b.dart", {record("lib/b.dart", "error", 9, 1), record("lib/b.dart", "error", 2, 4)}},
        {"lib/a.dart", {record("lib/a.dart", "warning", 5, 1)}},
    };
    ScrivDiagnosticsBridge::publishWorkspaceDiagnostics(files, "/root", store);
    ASSERT_EQ(store.diagnostics().size(), 3);
    EXPECT_EQ(store.diagnostics()[0].file, "lib/a.dart");
    EXPECT_EQ(store.diagnostics()[1].line, 2);
    EXPECT_EQ(store.diagnostics()[2].line, 9);
    EXPECT_EQ(store.errorCount(), 2);
    const qint64 signature = store.errorFileSignature();
    EXPECT_NE(signature, 0);

    // Only warnings change: the set of files with errors, and so the signature, stays.
    auto warningsOnly = files;
    warningsOnly["lib/a.dart"].append(record("lib/a.dart", "warning", 7, 1));
    warningsOnly["test/t.dart"] = {record("test/t.dart", "info")};
    ScrivDiagnosticsBridge::publishWorkspaceDiagnostics(warningsOnly, "/root", store);
    EXPECT_EQ(store.errorFileSignature(), signature);

    // Starts from `files` again and not from `warningsOnly`, so the added error in lib/c.dart is
    // the one difference from the first publication, and the signature has to change.
    auto newErrorFile = files;
    newErrorFile["lib/c.dart"] = {record("lib/c.dart", "error")};
    ScrivDiagnosticsBridge::publishWorkspaceDiagnostics(newErrorFile, "/root", store);
    EXPECT_NE(store.errorFileSignature(), signature);

    store.setAnalyzing(true);
    store.setAnalyzing(true); // the same value notifies nothing
    // Three publications and the first setAnalyzing(true) make 4. The check stands before clear(),
    // so a notification from there would not be part of the sum.
    EXPECT_EQ(notified, 4);
    // Clearing also ends the analyzing state set above and brings the signature back to 0, the
    // value that the first publication had to differ from.
    store.clear();
    EXPECT_TRUE(store.diagnostics().isEmpty());
    EXPECT_FALSE(store.isAnalyzing());
    EXPECT_EQ(store.errorCount(), 0);
    EXPECT_EQ(store.errorFileSignature(), 0);
}

TEST(ScrivDiagnosticsBridge, CodeIssuesTakeTheirTypeFromTheSeverityAndComeSorted)
{
    const QList<CodeIssue> issues = ScrivDiagnosticsBridge::codeIssuesFromDiagnostics({
        record("lib\\b.dart", "hint", 1, 1),
        record("lib/a.dart", "warning", 3, 2),
        record("lib/a.dart", "error", 3, 1),
    });
    const QList<CodeIssue> expected{
        {"lib/a.dart", 3, 1, "m", CodeIssueType::error},
        {"lib/a.dart", 3, 2, "m", CodeIssueType::warning},
        {"lib/b.dart", 1, 1, "m", CodeIssueType::info},
    };
    EXPECT_EQ(issues, expected);
}

TEST(AnalyzerDiagnosticModel, AnalyzeLineShapes)
{
    struct Case {
        const char* line;
        AnalyzerDiagnosticModel expected;
    };
    // The severity is trimmed and lowercased, and a further bullet stays in the message. The
    // position is read from the end of the location, so the colon in "C:/" does no harm. A line
    // with just two parts has no location: the whole trimmed text, "warning" included, becomes the
    // message and the severity is "info". A line number of 99999999999 doesn't fit an int and
    // gives 0, while column 2 is kept.
    const QList<Case> cases{
        {"  error \u2022 lib/main.dart:12:5 \u2022 M \u2022 C",
         {"lib/main.dart", 12, 5, "M \u2022 C", "error", 0, ""}},
        {"WARNING \u2022 C:/src/app.dart:3:1 \u2022 Unused import",
         {"C:/src/app.dart", 3, 1, "Unused import", "warning", 0, ""}},
        {"info \u2022 lib/a.dart \u2022 no position", {"lib/a.dart", 0, 0, "no position", "info", 0, ""}},
        {"  warning \u2022 only a message  ", {"", 0, 0, "warning \u2022 only a message", "info", 0, ""}},
        {"hint \u2022 lib/x.dart:99999999999:2 \u2022 big", {"lib/x.dart", 0, 2, "big", "hint", 0, ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalyzerDiagnosticModel::fromAnalyzeLine(QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(ScrivDiagnosticsBridge, NavigatingOpensTheFileAtTheLineWithAPopupOnlyForALineAndAMessage)
{
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    // Path and message come with spaces around them and are stored trimmed. Column 0 is raised to
    // 1, so the reveal is {7, 1}, and the parent folder "lib/src" is expanded.
    ScrivDiagnosticsBridge::navigateToDiagnostic("  lib/src/b.dart ", 7, 0, " Undefined name ", true, session);
    EXPECT_EQ(session.selectedFilePath(), "lib/src/b.dart");
    EXPECT_TRUE(session.expandedFolderPaths().contains("lib/src"));
    EXPECT_EQ(session.consumePendingReveal("lib/src/b.dart"), (PendingReveal{7, 1}));
    const auto popup = session.consumePendingDiagnosticPopup("lib/src/b.dart");
    EXPECT_EQ(popup, (PendingDiagnosticPopup{"lib/src/b.dart", 7, "Undefined name", true}));

    ScrivDiagnosticsBridge::navigateToDiagnostic("lib/c.dart", 0, 3, "At the top", false, session);
    EXPECT_EQ(session.selectedFilePath(), "lib/c.dart");
    EXPECT_EQ(session.consumePendingReveal("lib/c.dart"), std::nullopt);
    EXPECT_EQ(session.consumePendingDiagnosticPopup("lib/c.dart"), std::nullopt);

    // A path of spaces is empty once trimmed and changes nothing, so lib/c.dart stays selected.
    ScrivDiagnosticsBridge::navigateToDiagnostic("   ", 3, 1, "nothing", true, session);
    EXPECT_EQ(session.selectedFilePath(), "lib/c.dart");
    // The loop runs over a copy of the list, because closing a file can change the list being
    // walked. Later tests that read the same session then find none of these files open.
    for (const QString& path : QStringList(session.openFilePaths()))
        session.closeFile(path);
}
