#pragma once
// What the project editor screen's bootstrap and exit flow need of the rest of
// the application, grouped by the neighbour each part stands for. The real
// implementations, reading the application's controllers, are in
// project_editor_neighbours.{h,cpp}; fakes for tests in
// tests/support/project_editor_fakes.h.

#include "model/ide/workspace_exit_choice.h"
#include "model/project/project_model.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

struct EditorSignedInUser {
    std::optional<QString> id;
    std::optional<QString> displayName;
};

struct WorkspaceExitQuestion {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    bool warning = false;
};

// The screen itself: whether it is still shown, its frames, and the routes
// that lead away from it.
class EditorScreen {
public:
    virtual ~EditorScreen() = default;
    virtual bool mounted() = 0;
    // Runs `action` once after the next frame is drawn.
    virtual void afterFrame(std::function<void()> action) = 0;
    // Completes once the current frame has ended.
    virtual QCoro::Task<void> endOfFrame() = 0;
    // Shows the exit's state again (the mode bar reads it).
    virtual void rebuild() = 0;
    virtual void popView() = 0;
    virtual void goToDashboard() = 0;
};

// What the screen shows over itself: snack bars, questions, the task progress.
class EditorPrompts {
public:
    virtual ~EditorPrompts() = default;
    virtual void showSnackBar(const QString& text, std::chrono::milliseconds duration) = 0;
    // True when the user confirmed.
    virtual QCoro::Task<bool> confirm(WorkspaceExitQuestion question) = 0;
    virtual QCoro::Task<LeaveWorkspaceAction> confirmBusyAi(WorkspaceExitKind kind, bool isolatedEditsPending) = 0;
    // Runs `action` under the task progress dialog with this title and detail.
    virtual QCoro::Task<void> runTaskProgress(std::function<QCoro::Task<void>()> action, QString title,
                                              QString detail) = 0;
    virtual void updateTaskProgress(const QString& title) = 0;
    virtual void dismissTaskProgress() = 0;
};

// Who has which project open: the selection and the signed-in user.
class EditorSelection {
public:
    virtual ~EditorSelection() = default;
    virtual std::optional<ProjectModel> selectedProject() = 0;
    virtual EditorSignedInUser signedInUser() = 0;
    // The project was opened by the support staff, not by a member.
    virtual bool openedAsSupport() = 0;
    virtual void clearProject() = 0;
};

// The project's edit lock and the presence of its editors.
class EditorSessions {
public:
    virtual ~EditorSessions() = default;
    virtual QCoro::Task<void> startLockSession(std::optional<QString> userId, ProjectModel project) = 0;
    // Whether the lock lets this user edit.
    virtual bool canEditProject() = 0;
    virtual QCoro::Task<void> stopLockSession() = 0;
    virtual QCoro::Task<void> startPresenceSession(QString displayName, bool canEdit, bool openedAsSupport,
                                                   std::optional<QString> userId, ProjectModel project) = 0;
    virtual QCoro::Task<void> stopPresenceSession() = 0;
    virtual QCoro::Task<void> presenceResumed() = 0;
    virtual void presencePaused() = 0;
};

// The project type's toolchain, the agent runtime and the preview builds.
class EditorToolchain {
public:
    virtual ~EditorToolchain() = default;
    // False when the toolchain was refused or could not be set up.
    virtual QCoro::Task<bool> ensureRuntimeReady(QString projectTypeId) = 0;
    virtual QCoro::Task<void> resetRuntimeForProjectOpen(QString projectId) = 0;
    virtual QCoro::Task<void> stopAllPreviewBuilds() = 0;
};

// The project's folder on disk, and the session that takes it as its source
// of truth.
class EditorProjectFolder {
public:
    virtual ~EditorProjectFolder() = default;
    // The folder exists as a directory and holds this project's sources.
    virtual bool folderMatchesProject(const QString& folder, const ProjectModel& project) = 0;
    // The root of the supported project that holds `folder`, if any.
    virtual std::optional<QString> resolveSupportedProjectRoot(const QString& folder) = 0;
    virtual QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> localDiskPath, QString projectId) = 0;
    virtual void saveMemberDiskPath(const QString& folder, const QString& userId, const QString& projectId) = 0;
    // The member's managed copy of the project, made when missing; none on failure.
    virtual QCoro::Task<std::optional<QString>> ensureLocalWorkspace(QString userId, ProjectModel project) = 0;
    virtual void enableDiskSourceOfTruth(const QString& folder) = 0;
    // The folder the session works in.
    virtual std::optional<QString> sessionRoot() = 0;
};

// A file whose edit is not on disk, and why (a failed write's reason, a change
// on disk waiting for the user's choice, a save not run yet).
struct EditorUnsavedFile {
    QString path;
    QString reason;
};

// The editor's files: pending saves, the open tabs, the disk and the remote
// watch, and the session that holds them.
class EditorFiles {
public:
    virtual ~EditorFiles() = default;
    // Runs every pending save, each whatever the others do; a failure stays
    // with its file (unsavedFiles) and does not end the flush.
    virtual QCoro::Task<void> flushPendingDiskSaves() = 0;
    virtual QList<EditorUnsavedFile> unsavedFiles() = 0;
    virtual void persistOpenEditorFilesNow() = 0;
    virtual QCoro::Task<void> refreshFromDisk() = 0;
    virtual QCoro::Task<void> resetEditorState() = 0;
    virtual void clearUncleanEditorSession(const QString& projectId) = 0;
    virtual void stopWatchingRemoteChanges() = 0;
};

class EditorSourceControl {
public:
    virtual ~EditorSourceControl() = default;
    virtual QCoro::Task<void> attachGit(QString projectId, std::optional<QString> root) = 0;
    virtual void fetchRemotesInBackground() = 0;
};

// The agent's workspace and the language services.
class EditorWorkspaceServices {
public:
    virtual ~EditorWorkspaceServices() = default;
    virtual void attachCursorWorkspace(const std::optional<QString>& root) = 0;
    virtual QCoro::Task<void> refreshCursorStatus() = 0;
    virtual void resetCursorWorkspace() = 0;
    // The folder to analyse once it is ready, or none.
    virtual QCoro::Task<std::optional<QString>> ensureReadyForAnalysis() = 0;
    virtual QCoro::Task<void> attachEditorLanguage(QString root, QString projectTypeId) = 0;
    virtual QCoro::Task<void> detachEditorLanguage() = 0;
};

// The assistant's chat and its running turn.
class EditorAssistant {
public:
    virtual ~EditorAssistant() = default;
    // Repeated on every rebuild for the open project; tolerates repetition.
    virtual void ensureChatSessionForOpenProject() = 0;
    // From the opening of a project until its chats are loaded the assistant
    // makes no chat: the load would drop it, and what was typed into it.
    virtual void beginProjectOpen() = 0;
    virtual void loadChatForProject() = 0;
    virtual bool hasPendingChatTurnWork() = 0;
    virtual bool optimizingPrompt() = 0;
    // Agent edits in isolated worktrees that were not applied.
    virtual bool isolatedEditsPending() = 0;
    virtual QCoro::Task<void> discardAllWorktreesForProject() = 0;
    virtual QCoro::Task<void> abortActiveTurnForWorkspaceLeave() = 0;
    virtual void resetChatSessionState() = 0;
};

// What the assistant knows of the open project: its skills, the stack's
// infrastructure, the file models and the other projects the composer offers.
class EditorAssistantContext {
public:
    virtual ~EditorAssistantContext() = default;
    // Repeated on every rebuild for the open project; tolerates repetition.
    virtual void ensureStackInfrastructureForOpenProject() = 0;
    // Throws OrvaneSkillLoadException when skill assets stay missing.
    virtual QCoro::Task<void> preloadSkills(QString projectId, QString projectTypeId) = 0;
    virtual void clearSkillsForClosedProject() = 0;
    virtual void reloadDiskFileModels() = 0;
    virtual void prefetchOtherProjectsForComposer(const QString& projectId) = 0;
};

// What follows the application's lifecycle and the window's focus besides the
// sessions and the files: the assistant's tools.
class EditorLifecycle {
public:
    virtual ~EditorLifecycle() = default;
    virtual void toolsResumed() = 0;
    virtual void toolsPaused() = 0;
    virtual void windowFocusGained() = 0;
};

// The workbench around the editor: its command table, the extension host and
// the integrations.
class EditorWorkbench {
public:
    virtual ~EditorWorkbench() = default;
    virtual void ensureCommandsRegistered() = 0;
    virtual void reloadExtensionHost(const std::optional<QString>& root) = 0;
    virtual void refreshIntegration(const QString& userId, const ProjectModel& project) = 0;
};

// The application's own end, in the order a quit runs it.
class EditorApplication {
public:
    virtual ~EditorApplication() = default;
    virtual void liftClosePrevention() = 0;
    virtual void exitApplication() = 0;
    virtual void destroyWindow() = 0;
    virtual void endProcess(int exitCode) = 0;
};
