/*
 * Adapts the editor's controllers to the one interface that the file-change cards work with. Most
 * calls go straight on to the session, the assistant, the sync or the settings controller; the
 * others convert between the types of the two sides or turn blank values into missing ones. The
 * object shares ownership of the controllers, so they stay alive as long as someone holds it.
 * Change signals are set up late: the first appSignals() call makes the connections, and later
 * calls return the same object.
 */
#include "view/project_editor_view/ai_file_diff_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "services/git/git_diff_baseline_helper.h"
#include "services/project/diff_baseline_helper.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_app_signals.h"

namespace {

class AppFileDiffSide final : public AiFileDiffCardSide {
public:
    explicit AppFileDiffSide(std::shared_ptr<EditorControllers> controllers) : m_controllers(std::move(controllers)) {}

    // --- AiFileDiffEditor ---
    std::optional<QString> projectFolder() const override
    {
        // A missing folder and one of only spaces both count as no project folder; " /work/app "
        // comes back as "/work/app".
        const std::optional<QString>& folder = session().lastExportPath();
        if (!folder || folder->trimmed().isEmpty())
            return std::nullopt;
        return folder->trimmed();
    }
    QString resolveEditorRelativePath(const QString& path) const override
    {
        return session().resolveEditorRelativePath(path);
    }
    void revealPathInExplorer(const QString& path) override { session().revealPathInExplorer(path); }
    void openFileInEditor(const QString& path) override { session().openFileInEditor(path); }
    std::optional<QString> syncedCleanContentForPath(const QString& path) const override
    {
        return session().syncedCleanContentForPath(path);
    }
    std::optional<QString> editedContentForPath(const QString& path) const override
    {
        // The session hands out a text snapshot, which is turned into a plain string here for the
        // cards.
        return TextSnapshot::stringOf(session().editedContentForPath(path));
    }
    void clearPendingDiskSave(const QString& path, const std::optional<QString>& restoredContent) override
    {
        session().clearPendingDiskSave(path, restoredContent);
    }

    // --- AiFileDiffReviews ---
    AiFileTextMap aiDiffBaselinesSnapshot() const override
    {
        // Keys and values are read from one snapshot, so a change in the session during the loop
        // cannot mix two states. A key without a value would become an empty text.
        const IdeSessionPathMap<QString> snapshot = session().aiDiffBaselinesSnapshot();
        AiFileTextMap out;
        for (const QString& key : snapshot.keys())
            out.insert(key, snapshot.value(key).value_or(QString()));
        return out;
    }
    std::optional<QString> aiDiffBaselineForPath(const QString& path) const override
    {
        return session().aiDiffBaselineForPath(path);
    }
    bool hasPendingAiDiffReview(const QString& path) const override { return session().hasPendingAiDiffReview(path); }
    void setAiDiffBaseline(const QString& baseline, const QString& path) override
    {
        session().setAiDiffBaseline(baseline, path);
    }
    void setAiDiffReviewDisplayPair(int lineCount, const QString& newText, const QString& oldText,
                                    const QString& path) override
    {
        session().setAiDiffReviewDisplayPair(lineCount, newText, oldText, path);
    }
    void openDiffReview(const QString& path) override { session().openDiffReview(path); }
    void seedOpenFileContent(const QString& content, const QString& path) override
    {
        session().seedOpenFileContent(content, path);
    }
    void clearOpenFileContentSeed(const QString& path) override { session().clearOpenFileContentSeed(path); }
    void clearDiffReview(const QString& path) override { session().clearDiffReview(path); }
    void clearAiDiffReviewDisplayPair(const QString& path) override { session().clearAiDiffReviewDisplayPair(path); }
    void dismissAiDiff(const QString& path) override { session().dismissAiDiff(path); }

    // --- AiFileDiffSources ---
    QString contentForPath(const QString& path) override { return assistant().contentForPath(path); }
    AiFileTextMap streamBaselinesForDisplay() override
    {
        return assistant().streamBaselinesForDisplay();
    }
    AiFileTextMap userBaselinesForPendingTurn() override
    {
        return assistant().userBaselinesForPendingTurn();
    }
    AiFileTextMap storedChatFileBaselines() override { return assistant().storedChatFileBaselines(); }
    std::optional<QString> selectedProjectId() const override
    {
        // Without a selected project there is no id, which the cards must expect; otherwise the id
        // is the project's uid.
        const std::optional<ProjectModel>& project = m_controllers->project().selectedProject();
        if (!project)
            return std::nullopt;
        return project->uid;
    }
    bool pathHasPendingSaveDiff(const QString& path, const QString& projectId) const override
    {
        return m_controllers->sync().pathHasPendingSaveDiff(path, projectId);
    }
    // The arguments are taken by value and moved on, so the task does not depend on strings of the
    // caller that may be gone before it ends. A folder of only spaces is passed as no folder, and
    // others are trimmed as in projectFolder().
    QCoro::Task<QString> repairStoredBaseline(QString projectFolder, QString path, QString stored) override
    {
        std::optional<QString> folder;
        if (!projectFolder.trimmed().isEmpty())
            folder = projectFolder.trimmed();
        return DiffBaselineHelper::repairStoredBaselineAsync(appContainer().read(gitDiffBaselines), std::move(folder),
                                                             std::move(path), std::move(stored));
    }

    // --- AiFileDiffPalette ---
    CodeEditorThemePalette codeEditorPalette() const override { return m_controllers->ideSettings().codeEditorPalette(); }
    AudioHelper& soundPreviews() override { return m_controllers->soundPreviews(); }
    // Follows the session's project folder and the settings' palette from the
    // first card that asks on.
    AiFileDiffAppSignals& appSignals() override
    {
        // Connects once only; a second set of connections would emit each signal twice for one
        // change.
        if (!m_following) {
            m_following = true;
            // The session's `changed` signal does not say what changed, so the handler keeps the
            // last folder it saw and compares. With "/a" remembered, a signal while the folder is
            // still "/a" emits nothing, and one after a move to "/b" emits once. The folder at the
            // time of the first call is the starting point and is not announced.
            std::optional<QString> folder = session().lastExportPath();
            QObject::connect(&session(), &ControllerIdeSession::changed, &m_signals, [this, folder]() mutable {
                const std::optional<QString> now = session().lastExportPath();
                if (now == folder)
                    return;
                // Remembered before the signal goes out, so a `changed` signal raised by one of
                // its receivers is compared with the new folder and does not announce it again.
                folder = now;
                Q_EMIT m_signals.projectFolderChanged();
            });
            // Here nothing is compared: each settings change is passed on, so receivers can be
            // told of a palette equal to the one they have.
            QObject::connect(&m_controllers->ideSettings(), &ControllerIdeSettings::changed, &m_signals,
                             [this] { Q_EMIT m_signals.paletteChanged(); });
        }
        return m_signals;
    }

private:
    // A const method can return a modifiable controller because the constness of the shared
    // pointer does not extend to what it points to.
    ControllerIdeSession& session() const { return m_controllers->ideSession(); }
    ControllerAiAssistant& assistant() const { return m_controllers->assistant(); }

    std::shared_ptr<EditorControllers> m_controllers;
    // The receiver of both connections. It is destroyed together with this object, which ends
    // them, so their handlers cannot run with a dangling `this`; being declared after
    // m_controllers, it goes before the controllers are released.
    AiFileDiffAppSignals m_signals;
    bool m_following = false;
};

} // namespace

// Callers see only the interface, since the class itself is local to this file.
std::shared_ptr<AiFileDiffCardSide> aiFileDiffAppNeighbours(std::shared_ptr<EditorControllers> controllers)
{
    return std::make_shared<AppFileDiffSide>(std::move(controllers));
}
