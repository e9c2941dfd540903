/*
 * Lets the change review work on the running application by turning its requests into calls on the
 * workbench session, the assistant, the git controller and the workspace's file helpers.
 * Baselines, edited text and review state live in the session; the adapter keeps none of it and
 * looks the controllers up at each call. Folder, project and pending-save questions go through the
 * file-change cards' object, so both give the same answers. File reads, writes and deletions first
 * need an open project folder, and without one they report nothing or false.
 */
#include "view/project_editor_view/editor_diff_review_app_session.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_workspace_helper.h"
#include "view/project_editor_view/ai_file_diff_app_neighbours.h"
#include "view/project_editor_view/editor_controllers_app.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/project_editor_view/editor_diff_review_session.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

// Looked up afresh on each call, so the const methods below can also use the controller's changing
// methods without holding a reference.
ControllerIdeSession& session()
{
    return appContainer().read(ideSessionController);
}

ControllerAiAssistant& assistant()
{
    return appContainer().read(aiAssistantController);
}

// The file-change cards' side of the application, whose folder, project and
// pending-save reads the review shares.
AiFileDiffCardSide& fileDiffs()
{
    // Built on the first call and kept for the rest of the program, so the reference handed out
    // stays good. It gets its own controllers object, which makes no difference: that object has
    // no state and reads the same container as the others.
    static const std::shared_ptr<AiFileDiffCardSide> side = aiFileDiffAppNeighbours(editorAppControllers());
    return *side;
}

QPushButton* reviewAnswerButton(OrvaneModalRoute& route, const QString& label, const ButtonStyle& style, bool answer,
                          const QString& name)
{
    auto* button = new QPushButton(label);
    // Qt makes push buttons inside a dialog auto-default, which lets Enter press them. Turned off,
    // neither answer is given by a stray Enter through that rule.
    button->setAutoDefault(false);
    button->setObjectName(name);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    // The route is also the connection's context, so the connection ends with the route and the
    // captured reference is not used after it.
    QObject::connect(button, &QPushButton::clicked, &route, [&route, answer] { route.pop(answer); });
    return button;
}

class AppSession final : public EditorDiffReviewSession {
public:
    // The folder, project and pending-save reads are the file-change cards'.
    std::optional<QString> projectFolder() const override
    {
        return fileDiffs().projectFolder();
    }
    std::optional<QString> projectId() const override
    {
        return fileDiffs().selectedProjectId();
    }
    bool pathHasPendingSaveDiff(const QString& path, const QString& id) const override
    {
        return fileDiffs().pathHasPendingSaveDiff(path, id);
    }
    // Returns without waiting for the refresh, so a caller cannot count on a new status right
    // after this call. The lambda captures nothing and so depends on no object that might go away
    // while it is suspended.
    void refreshGitStatus() override
    {
        // A failing refresh changes nothing here: the status shows what it had.
        GuardedScope::start([]() -> QCoro::Task<void> {
            try {
                auto refreshing = appContainer().read(projectGitController).refresh();
                co_await refreshing;
            } catch (...) {
            }
        }());
    }

    std::optional<QString> aiDiffBaselineForPath(const QString& path) const override
    {
        return session().aiDiffBaselineForPath(path);
    }
    bool hasPendingAiDiffReview(const QString& path) const override { return session().hasPendingAiDiffReview(path); }
    QStringList aiDiffBaselinePaths() const override { return session().aiDiffBaselinesSnapshot().keys(); }
    void setAiDiffBaseline(const QString& baseline, const QString& path) override
    {
        // The baseline text comes first and the path second, the reverse of most methods here.
        // Both are strings, so swapped arguments would still compile.
        session().setAiDiffBaseline(baseline, path);
    }
    std::optional<EditorDiffReviewDisplayPair> displayPairForPath(const QString& path) const override
    {
        const std::optional<AiDiffReviewDisplay> pair = session().aiDiffReviewDisplayForPath(path);
        if (!pair)
            return std::nullopt;
        // The values go in by position: line count, new text, then previous text. This order has
        // to follow the target type's own.
        return EditorDiffReviewDisplayPair{pair->lineCount, pair->newText, pair->previousText};
    }
    void clearAiDiffReviewDisplayPair(const QString& path) override { session().clearAiDiffReviewDisplayPair(path); }
    void dismissAiDiff(const QString& path) override { session().dismissAiDiff(path); }
    bool isDiffReviewOpen(const QString& path) const override { return session().isDiffReviewOpen(path); }
    void clearDiffReview(const QString& path) override { session().clearDiffReview(path); }
    void clearAllDiffReviews() override { session().clearAllDiffReviews(); }
    bool createdByTurn(const QString& path) const override
    {
        // Only a review from nothing; a baseline with text means the file was there.
        const std::optional<QString> baseline = aiDiffBaselineForPath(path);
        // No baseline and an empty baseline are different answers. Without one the result is
        // false; with "old text" it is false too; with an empty one the assistant's record of the
        // turn decides. An empty baseline alone is not enough, since a file that was already there
        // could have been empty.
        return baseline && baseline->isEmpty()
               && assistant().turnRecordsNewFile(path);
    }

    void openFileInEditor(const QString& path) override { session().openFileInEditor(path); }
    void closeFile(const QString& path) override { session().closeFile(path); }
    std::optional<QString> syncedCleanContentForPath(const QString& path) const override
    {
        return session().syncedCleanContentForPath(path);
    }
    std::optional<QString> editedContentForPath(const QString& path) const override
    {
        return TextSnapshot::stringOf(session().editedContentForPath(path));
    }
    std::optional<QString> readFile(const QString& path) const override
    {
        // This goes to the project folder and leaves out edits held by the session, which
        // editedContentForPath gives.
        const std::optional<QString> folder = projectFolder();
        if (!folder)
            return std::nullopt;
        return ProjectWorkspaceHelper::readFileSync(*folder, path);
    }
    void saveEditedText(const QString& path, const QString& text) override
    {
        // The session's text is replaced first, then the same text is queued for disk. Mind the
        // argument order: text before path here, path before text in the next call.
        session().updateEditedFile(text, path);
        // The text of a hunk taken back brings back a file that went meanwhile.
        session().scheduleDiskSave(path, text, IdeSaveMode::createMissing);
    }
    QCoro::Task<void> flushPendingDiskSaves() override { return session().flushPendingDiskSaves(); }
    void clearPendingDiskSave(const QString& path, const QString& restoredContent) override
    {
        session().clearPendingDiskSave(path, restoredContent);
    }
    void suppressDiskWatchForPath(const QString& path) override { session().suppressDiskWatchForPath(path); }
    QCoro::Task<bool> writeFile(QString path, QString text) override
    {
        const std::optional<QString> folder = projectFolder();
        // This method is no coroutine itself, so it returns a finished task holding false. The
        // caller can await the result the same way with or without a folder.
        if (!folder)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return ProjectWorkspaceHelper::writeTextFileUnlessDestructive(*folder, path, text, true, true);
    }
    QCoro::Task<bool> deleteFile(QString path) override
    {
        const std::optional<QString> folder = projectFolder();
        const std::optional<QString> absolute =
            folder ? ProjectWorkspaceHelper::absoluteFilePath(*folder, path) : std::nullopt;
        const QFileInfo info(absolute.value_or(QString()));
        // isFile follows links and is true for a link to a file, so links are refused by a test of
        // their own. Folders and missing paths fail isFile. The folder is dereferenced below only
        // because a missing one leaves no absolute path and has returned here.
        if (!absolute || !info.isFile() || info.isSymLink())
            return []() -> QCoro::Task<bool> { co_return false; }();
        return ProjectWorkspaceHelper::deletePath(*folder, path);
    }
    void markPathWrittenToDisk(const QString& path, const QString& writtenContent) override
    {
        session().markPathWrittenToDisk(path, writtenContent);
    }
    void notifyLocalDiskWrite(const QString& path) override { session().notifyLocalDiskWrite(path); }
    void invalidateDiskReadCache() override { ProjectDiskReadCache::invalidate(projectFolder()); }
    int diskRevision() const override { return session().diskRevision(); }
    int contentRevision() const override { return session().contentWriteRevision(); }

    QString assistantContentForPath(const QString& path) const override
    {
        return assistant().contentForPath(path);
    }
    bool turnStreaming() const override { return assistant().isStreaming(); }
    void updateFileContentLocal(const QString& path, const QString& text) override
    {
        assistant().updateFileContentLocal(path, text);
    }

    CodeEditorThemePalette palette() const override
    {
        return appContainer().read(ideSettingsController).codeEditorPalette();
    }
    void watch(QObject* context, std::function<void()> changed) override
    {
        // One callback serves three sources and is not told which of them changed. The context
        // ends all three connections when it is destroyed, so it must live no longer than what the
        // callback uses. Each call to watch adds new connections, so watching twice with one
        // context runs the callback twice per signal.
        QObject::connect(&session(), &ControllerIdeSession::changed, context, changed);
        QObject::connect(&assistant(), &ControllerAiAssistant::changed, context, changed);
        QObject::connect(&appContainer().read(ideSettingsController), &ControllerIdeSettings::changed, context,
                         changed);
    }
    QCoro::Task<bool> confirmDiscardManualEdits(QWidget* context, QString path) override
    {
        auto asking = showOrvaneDialog(context, [path](OrvaneModalRoute& route) -> QWidget* {
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Discard manual edits?");
            config.subtitle = path;
            config.icon = QStringLiteral("warning_amber");
            config.accentColor = ThemeHelper::danger;
            config.width = 420;
            // Closing the dialog without pressing a button counts as Cancel, so the edits are
            // kept.
            config.closeResult = false;
            auto* body = new QLabel(QStringLiteral("You edited this file after the AI changes. Rejecting restores "
                                                   "the pre-AI version and discards your edits too."));
            body->setWordWrap(true);
            return new OrvaneDialogShell(
                config, body,
                {reviewAnswerButton(route, QStringLiteral("Cancel"), ThemeHelper::orvaneDialogCancelButtonStyle(), false,
                              QStringLiteral("diffReview.confirm.cancel")),
                 reviewAnswerButton(route, QStringLiteral("Reject changes"), ThemeHelper::orvaneFilledButtonStyle(), true,
                              QStringLiteral("diffReview.confirm.reject"))});
        });
        const QVariant answer = co_await asking;
        // Only a real bool that is true confirms. A string "true" would also convert to true, and
        // the type test turns it away; an empty variant gives false as well.
        co_return answer.metaType() == QMetaType::fromType<bool>() && answer.toBool();
    }
};

} // namespace

std::shared_ptr<EditorDiffReviewSession> applicationEditorDiffReviewSession()
{
    // One for the program: it holds nothing of its own, and a review widget
    // going away after the editor area still reaches it.
    static const std::shared_ptr<EditorDiffReviewSession> app = std::make_shared<AppSession>();
    return app;
}
