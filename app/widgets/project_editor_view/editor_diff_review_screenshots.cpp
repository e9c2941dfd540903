/*
 * Puts a real review widget over a canned session, so that the review can be pictured without a
 * project, a workbench or an assistant. The sample's old text is the session's baseline and its
 * new text is both the edited and the assistant's text. The widget reads these while it is
 * constructed and diffs them. The session answers queries with constants and ignores commands, so
 * nothing is written. A hover event sent to one hunk then brings out its buttons.
 */
#include "widgets/project_editor_view/editor_diff_review_screenshots.h"

#include "widgets/project_editor_view/editor_diff_review_session.h"
#include "widgets/project_editor_view/editor_diff_review_widget.h"

#include <QEnterEvent>
#include <QCoreApplication>
#include <QMainWindow>

namespace {

const QString samplePath = QStringLiteral("lib/login/login_screen.dart");

QString sampleBefore()
{
    return QStringLiteral("import 'package:flutter/widgets.dart';\n\n"
                          "class LoginScreen extends StatelessWidget {\n"
                          "  const LoginScreen({super.key});\n\n"
                          "  @override\n"
                          "  Widget build(BuildContext context) {\n"
                          "    final title = 'Sign in';\n"
                          "    final hint = 'Email';\n"
                          "    final padding = 16.0;\n"
                          "    final spacing = 12.0;\n"
                          "    final radius = 8.0;\n"
                          "    final width = 320.0;\n"
                          "    final height = 48.0;\n"
                          "    final label = 'Continue';\n"
                          "    return Text(title);\n"
                          "  }\n"
                          "}\n");
}

// Derived from the old text, so the two differ just where a replacement matched. The import and
// the return line change, and the 14 lines between them stay equal, which gives two hunks with an
// unchanged run to fold.
QString sampleAfter()
{
    QString text = sampleBefore();
    text.replace(QStringLiteral("widgets.dart"), QStringLiteral("material.dart"));
    // One line gives way to four. With the import line the sample adds 5 lines and removes 2.
    text.replace(QStringLiteral("    return Text(title);\n"),
                 QStringLiteral("    return Column(children: [\n"
                                "      Text(title),\n"
                                "      TextField(decoration: InputDecoration(hintText: hint)),\n"
                                "    ]);\n"));
    return text;
}

// A workbench holding one reviewed file in memory, without a project folder.
class SampleSession final : public EditorDiffReviewSession {
public:
    // Without a folder the widget's contentOf() has no disk to fall back on; the edited text below
    // answers first anyway.
    std::optional<QString> projectFolder() const override { return std::nullopt; }
    std::optional<QString> projectId() const override { return QStringLiteral("sample"); }
    bool pathHasPendingSaveDiff(const QString&, const QString&) const override { return true; }
    void refreshGitStatus() override {}
    std::optional<QString> aiDiffBaselineForPath(const QString&) const override { return sampleBefore(); }
    bool hasPendingAiDiffReview(const QString&) const override { return true; }
    QStringList aiDiffBaselinePaths() const override { return {samplePath}; }
    void setAiDiffBaseline(const QString&, const QString&) override {}
    // With no display pair the widget shows its own diff of baseline and new text.
    std::optional<EditorDiffReviewDisplayPair> displayPairForPath(const QString&) const override
    {
        return std::nullopt;
    }
    void clearAiDiffReviewDisplayPair(const QString&) override {}
    void dismissAiDiff(const QString&) override {}
    bool isDiffReviewOpen(const QString&) const override { return true; }
    void clearDiffReview(const QString&) override {}
    void clearAllDiffReviews() override {}
    bool createdByTurn(const QString&) const override { return false; }
    void openFileInEditor(const QString&) override {}
    void closeFile(const QString&) override {}
    std::optional<QString> syncedCleanContentForPath(const QString&) const override { return std::nullopt; }
    std::optional<QString> editedContentForPath(const QString&) const override { return sampleAfter(); }
    std::optional<QString> readFile(const QString&) const override { return std::nullopt; }
    void saveEditedText(const QString&, const QString&) override {}
    QCoro::Task<void> flushPendingDiskSaves() override { co_return; }
    void clearPendingDiskSave(const QString&, const QString&) override {}
    void suppressDiskWatchForPath(const QString&) override {}
    QCoro::Task<bool> writeFile(QString, QString) override { co_return false; }
    QCoro::Task<bool> deleteFile(QString) override { co_return false; }
    void markPathWrittenToDisk(const QString&, const QString&) override {}
    void notifyLocalDiskWrite(const QString&) override {}
    void invalidateDiskReadCache() override {}
    int diskRevision() const override { return 0; }
    int contentRevision() const override { return 0; }
    QString assistantContentForPath(const QString&) const override { return sampleAfter(); }
    // Hunks get their Accept and Reject buttons only while the review is not live, and a running
    // turn counts towards live.
    bool turnStreaming() const override { return false; }
    void updateFileContentLocal(const QString&, const QString&) override {}
    CodeEditorThemePalette palette() const override { return CodeEditorThemes::byId(CodeEditorThemeId::orvane); }
    // Drops the callback: the sample never changes, so the widget has nothing to be told.
    void watch(QObject*, std::function<void()>) override {}
    QCoro::Task<bool> confirmDiscardManualEdits(QWidget*, QString) override { co_return false; }
};

QWidget* reviewView(QMainWindow*)
{
    // Static because the widget keeps a reference to the session and goes on using it after this
    // function has returned.
    static SampleSession session;
    auto* review = new EditorDiffReviewWidget(samplePath, session);
    review->resize(960, 640);
    // Hunks count from 0, so this is the second one, the changed return line. The region is null
    // when the review has not built that hunk.
    if (QWidget* region = review->hunkRegion(1)) {
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        // sendEvent() delivers at once and takes no ownership, so the event can live on the stack.
        // The region may not have its final size yet; its resize handler places the buttons again.
        QCoreApplication::sendEvent(region, &enter);
    }
    return review;
}

} // namespace

ScreenshotViews editorDiffReviewScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("editor-diff-review"), reviewView);
    return views;
}
