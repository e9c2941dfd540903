#pragma once
// Binds the application's controllers to the project the editor screen opens,
// in a fixed order, once per project id: toolchain, edit lock and presence,
// the agent runtime, the folder on disk, source control, the agent workspace,
// the language services, skills and the assistant. It also routes the
// screen's system events (application lifecycle, window focus, the session's
// disk changes) to those controllers.
//
// The bootstrap is queued for the end of the next frame; while one action is
// queued, further requests are dropped. It stops silently when the screen is
// left (after the toolchain and session steps) or unmounted (after any step);
// a refused toolchain or failed skill load leaves to the dashboard without the
// later steps.
//
// All outside calls go through `Hooks`, so it runs without the app.

#include "model/project/project_model.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class ProjectEditorWorkspaceExit;

struct EditorSignedInUser {
    std::optional<QString> id;
    std::optional<QString> displayName;
};

// The part of the workbench session the screen watches.
struct IdeSessionDiskRecord {
    std::optional<QString> lastExportPath;
    int diskRevision = 0;
    bool diskSourceOfTruth = false;
    bool operator==(const IdeSessionDiskRecord&) const = default;
};

class ProjectEditorBootstrap {
public:
    static constexpr std::chrono::milliseconds deferredDiskReloadDelay{700};
    static constexpr std::chrono::seconds skillFailureSnackBarDuration{6};

    struct Hooks {
        std::function<bool()> mounted;
        // Runs the action once after the next frame is drawn.
        std::function<void(std::function<void()> action)> afterFrame;

        // Repeated on every rebuild for the bootstrapped project; each call must
        // tolerate repetition.
        std::function<void()> ensureChatSessionForOpenProject;
        std::function<void()> ensureStackInfrastructureForOpenProject;

        // The bootstrap, in order.
        std::function<QCoro::Task<bool>(QString projectTypeId)> ensureRuntimeReady;
        std::function<EditorSignedInUser()> signedInUser;
        std::function<QCoro::Task<void>(std::optional<QString> userId, ProjectModel project)> startLockSession;
        std::function<bool()> canEditProject;
        std::function<bool()> openedAsSupport;
        std::function<QCoro::Task<void>(QString displayName, bool canEdit, bool openedAsSupport,
                                        std::optional<QString> userId, ProjectModel project)>
            startPresenceSession;
        std::function<QCoro::Task<void>(QString projectId)> resetRuntimeForProjectOpen;
        // The folder exists as a directory and holds this project's sources.
        std::function<bool(QString folder, ProjectModel project)> folderMatchesProject;
        std::function<QCoro::Task<void>(std::optional<QString> localDiskPath, QString projectId)>
            restoreProjectPathIfExists;
        std::function<std::optional<QString>(QString folder)> resolveSupportedProjectRoot;
        std::function<void(QString folder, QString userId, QString projectId)> saveMemberDiskPath;
        std::function<QCoro::Task<std::optional<QString>>(QString userId, ProjectModel project)> ensureLocalWorkspace;
        std::function<void(QString folder)> enableDiskSourceOfTruth;
        std::function<std::optional<QString>()> sessionRoot;
        std::function<QCoro::Task<void>(QString projectId, std::optional<QString> root)> attachGit;
        std::function<void()> fetchRemotesInBackground;
        std::function<void(std::optional<QString> root)> attachCursorWorkspace;
        std::function<QCoro::Task<void>()> refreshCursorStatus;
        std::function<QCoro::Task<std::optional<QString>>()> ensureReadyForAnalysis;
        std::function<QCoro::Task<void>(QString root, QString projectTypeId)> attachEditorLanguage;
        // Throws OrvaneSkillLoadException when skill assets stay missing.
        std::function<QCoro::Task<void>(QString projectId, QString projectTypeId)> preloadSkills;
        std::function<void(QString text, std::chrono::milliseconds duration)> showSnackBar;
        std::function<void()> loadChatForProject;
        std::function<void()> ensureCommandsRegistered;
        std::function<void(std::optional<QString> root)> reloadExtensionHost;

        // Disk changes and the assistant.
        std::function<bool()> hasPendingChatTurnWork;
        std::function<bool()> optimizingPrompt;
        std::function<void()> reloadDiskFileModels;

        // Lifecycle, focus and the first frame.
        std::function<QCoro::Task<void>()> refreshFromDisk;
        std::function<void()> persistOpenEditorFilesNow;
        std::function<QCoro::Task<void>()> presenceResumed;
        std::function<void()> presencePaused;
        std::function<void()> toolsResumed;
        std::function<void()> toolsPaused;
        std::function<void()> windowFocusGained;
        std::function<std::optional<ProjectModel>()> selectedProject;
        std::function<void()> popView;
        std::function<void()> goToDashboard;
        std::function<void(QString userId, ProjectModel project)> refreshIntegration;
        std::function<void(QString projectId)> prefetchOtherProjectsForComposer;
    };

    ProjectEditorBootstrap(Hooks hooks, ProjectEditorWorkspaceExit& exit);
    ~ProjectEditorBootstrap();

    // After the screen's first frame: no project pops the screen; otherwise the
    // integrations refresh and the composer's project list is prefetched.
    void afterFirstFrame();
    // Each build with a selected project.
    void bootstrapWorkspace(const ProjectModel& project, const std::optional<QString>& userId);
    // Each build without one: the dashboard after the next frame, if still none.
    void noProjectSelected();
    void queuePostFrame(std::function<void()> action);
    QCoro::Task<bool> preloadProjectSkills(ProjectModel project);

    void onIdeSessionChanged(const std::optional<IdeSessionDiskRecord>& previous, const IdeSessionDiskRecord& next);
    void onSelectedProjectChanged(bool hadProject, bool hasProject);
    void scheduleDeferredDiskFileReload();
    bool deferredDiskReloadPending() const;
    void didChangeAppLifecycleState(AppLifecycleState state);
    void onWindowFocus();

    const std::optional<QString>& bootstrappedProjectId() const { return m_bootstrappedProjectId; }
    bool postFrameQueued() const { return m_postFrameQueued; }

private:
    Hooks m_hooks;
    ProjectEditorWorkspaceExit& m_exit;
    std::optional<QString> m_bootstrappedProjectId;
    bool m_postFrameQueued = false;
    std::unique_ptr<AppTimer> m_deferredDiskReloadTimer;
    // Cleared on destruction: queued work and the running bootstrap check it.
    std::shared_ptr<bool> m_alive;

    bool mounted() const;
    bool leaving() const;
    QCoro::Task<void> runBootstrap(ProjectModel project, std::optional<QString> userId);
    QCoro::Task<void> chooseDiskSourceOfTruth(ProjectModel project, std::optional<QString> userId);
    QCoro::Task<bool> readinessChain(QString projectTypeId);
};
