#pragma once
// Every way out of the project editor: back to the dashboard or quitting the
// application. The flow saves first (bounded: a save that fails or hangs never
// keeps the user in), asks when an edit is still not on disk ("Leave without
// saving" / "Stay") or something still running would be cut short, and takes the editor's bindings down in a fixed order.
// Leaving tears the workspace down after the navigation, re-checking before
// each group that no other project was opened meanwhile. Every leave path
// flushes pending saves (bounded where the user is not waiting on a dialog),
// so a failed bootstrap or a teardown after navigation loses no edit.
//
// All outside calls go through the small interfaces of `Neighbours`
// (project_editor_dependencies.h), so the flow runs without the app.

#include "view/project_editor_view/project_editor_dependencies.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class AppExitResponse { exit, cancel };

class ProjectEditorWorkspaceExit {
public:
    static constexpr std::chrono::seconds aiAbortTimeout{5};
    static constexpr std::chrono::seconds sessionStopTimeout{2};
    // Leave paths that skip the flow's own flush (a failed bootstrap, the
    // teardown behind the dashboard) still flush, within this bound.
    static constexpr std::chrono::seconds leaveFlushTimeout{5};
    // The unsaved files the leave question names one by one; the rest are counted.
    static constexpr int unsavedFilesListed = 5;

    // The leave question's text for files whose edits are not on disk.
    static QString unsavedFilesMessage(const QList<EditorUnsavedFile>& files, WorkspaceExitKind kind);

    // Every member is set. They are shared with the teardown, which runs after
    // the screen is gone.
    struct Neighbours {
        std::shared_ptr<EditorScreen> screen;
        std::shared_ptr<EditorPrompts> prompts;
        std::shared_ptr<EditorSelection> selection;
        std::shared_ptr<EditorSessions> sessions;
        std::shared_ptr<EditorToolchain> toolchain;
        std::shared_ptr<EditorFiles> files;
        std::shared_ptr<EditorWorkspaceServices> workspace;
        std::shared_ptr<EditorAssistant> assistant;
        std::shared_ptr<EditorAssistantContext> assistantContext;
        std::shared_ptr<EditorApplication> application;
    };

    explicit ProjectEditorWorkspaceExit(Neighbours neighbours);

    QCoro::Task<void> handleWorkspaceExit(WorkspaceExitKind kind);
    AppExitResponse didRequestAppExit();
    // The route's pop guard: true when the route may be popped at once. A
    // refused pop starts the leave flow unless an exit is already under way.
    bool allowPop();
    // The failed bootstrap's way out: no questions, but the flush still runs.
    QCoro::Task<void> performLeaveWorkspace();
    // Runs behind the dashboard on its own copy of the neighbours: the view is
    // gone by then.
    static QCoro::Task<void> tearDownEditorWorkspaceAfterNavigate(Neighbours neighbours,
                                                                  std::optional<QString> projectId);

    bool blocksSystemExitDuringWorkspaceLeave() const;
    bool leavingWorkspace() const { return m_state->leavingWorkspace; }
    bool workspaceExitInProgress() const { return m_state->workspaceExitInProgress; }
    bool leaveStarted() const { return m_state->leaveStarted; }
    bool systemExitAllowed() const { return m_state->systemExitAllowed; }
    bool refusesPop() const;
    // The project whose edit lock and presence sessions the bootstrap started;
    // cleared when the exit stops them.
    const std::optional<QString>& editorSessionProjectId() const { return m_state->editorSessionProjectId; }
    void setEditorSessionProjectId(std::optional<QString> projectId) { m_state->editorSessionProjectId = projectId; }

private:
    struct State {
        bool leavingWorkspace = false;
        bool workspaceExitInProgress = false;
        bool leaveStarted = false;
        bool systemExitAllowed = false;
        bool workspaceExitFlowActive = false;
        bool flushedThisExit = false;
        std::optional<QString> editorSessionProjectId;
    };
    Neighbours m_n;
    // Shared with the teardown, which outlives the view.
    std::shared_ptr<State> m_state;

    bool mounted() const;
    // A turn runs or the prompt is being optimised.
    bool aiBusy() const;
    void rebuildIfMounted();
    QCoro::Task<void> runExitFlow(WorkspaceExitKind kind);
    QCoro::Task<void> finishLeave(WorkspaceExitKind kind, bool isolatedEditsPending);
    QCoro::Task<void> completeWorkspaceExit(WorkspaceExitKind kind);
    QCoro::Task<void> performLeaveWorkspaceAsync();
    QCoro::Task<void> abortAiForWorkspaceLeave();
    QCoro::Task<void> flushBounded();
    void markLeavingWorkspace();
    void suspendEditorLockSession();
};
