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
// All outside calls go through the small interfaces of `Neighbours`
// (project_editor_dependencies.h), so it runs without the app.

#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/async/lifetime_guard.h"
#include "model/project/project_model.h"
#include "view/project_editor_view/project_editor_dependencies.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class ProjectEditorWorkspaceExit;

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

    // Every member is set. Those the exit flow also talks to are usually the
    // same objects as its own.
    struct Neighbours {
        std::shared_ptr<EditorScreen> screen;
        std::shared_ptr<EditorPrompts> prompts;
        std::shared_ptr<EditorSelection> selection;
        std::shared_ptr<EditorSessions> sessions;
        std::shared_ptr<EditorToolchain> toolchain;
        std::shared_ptr<EditorProjectFolder> folder;
        std::shared_ptr<EditorFiles> files;
        std::shared_ptr<EditorSourceControl> sourceControl;
        std::shared_ptr<EditorWorkspaceServices> workspace;
        std::shared_ptr<EditorAssistant> assistant;
        std::shared_ptr<EditorAssistantContext> assistantContext;
        std::shared_ptr<EditorLifecycle> lifecycle;
        std::shared_ptr<EditorWorkbench> workbench;
    };

    ProjectEditorBootstrap(Neighbours neighbours, ProjectEditorWorkspaceExit& exit);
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
    Neighbours m_n;
    ProjectEditorWorkspaceExit& m_exit;
    std::optional<QString> m_bootstrappedProjectId;
    bool m_postFrameQueued = false;
    std::unique_ptr<AppTimer> m_deferredDiskReloadTimer;
    // Cleared on destruction: queued work and the running bootstrap check it.
    LifetimeGuard m_lifetime;

    bool mounted() const;
    bool leaving() const;
    QCoro::Task<void> runBootstrap(ProjectModel project, std::optional<QString> userId);
    QCoro::Task<void> chooseDiskSourceOfTruth(ProjectModel project, std::optional<QString> userId);
    QCoro::Task<bool> readinessChain(QString projectTypeId);
};
