#pragma once
// Every way out of the project editor: back to the dashboard or quitting the
// application. The flow saves first, asks only when something still running
// would be cut short, and takes the editor's bindings down in a fixed order.
// Leaving tears the workspace down after the navigation, re-checking before
// each group that no other project was opened meanwhile. Every leave path
// flushes pending saves (bounded where the user is not waiting on a dialog),
// so a failed bootstrap or a teardown after navigation loses no edit.
//
// All outside calls go through `Hooks`, so the flow runs without the app.

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class WorkspaceExitKind { leaveToDashboard, quitApp };
enum class LeaveWorkspaceAction { cancel, leaveWithoutSaving, waitForAi };
enum class AppExitResponse { exit, cancel };

struct WorkspaceExitQuestion {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    bool warning = false;
};

class ProjectEditorWorkspaceExit {
public:
    static constexpr std::chrono::seconds aiAbortTimeout{5};
    static constexpr std::chrono::seconds sessionStopTimeout{2};
    // Leave paths that skip the flow's own flush (a failed bootstrap, the
    // teardown behind the dashboard) still flush, within this bound.
    static constexpr std::chrono::seconds leaveFlushTimeout{5};

    struct Hooks {
        std::function<bool()> mounted;
        std::function<void()> rebuild;
        std::function<QCoro::Task<void>()> flushPendingDiskSaves;
        std::function<void()> persistOpenEditorFilesNow;
        std::function<bool()> aiBusy;
        std::function<bool()> isolatedEditsPending;
        std::function<QCoro::Task<bool>(WorkspaceExitQuestion)> confirm;
        std::function<QCoro::Task<LeaveWorkspaceAction>(WorkspaceExitKind, bool isolatedEditsPending)> confirmBusyAi;
        std::function<QCoro::Task<void>()> discardAllWorktreesForProject;
        std::function<QCoro::Task<void>()> abortActiveTurnForWorkspaceLeave;
        // Runs `action` under the task progress dialog with this title and detail.
        std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()> action, QString title, QString detail)>
            runTaskProgress;
        std::function<void(QString title)> updateTaskProgress;
        std::function<void()> dismissTaskProgress;
        std::function<QCoro::Task<void>()> stopAllPreviewBuilds;
        std::function<QCoro::Task<void>()> stopEditorLockSession;
        std::function<QCoro::Task<void>()> stopEditorPresenceSession;
        std::function<QCoro::Task<void>()> endOfFrame;
        std::function<void()> popView;
        std::function<void()> goToDashboard;
        std::function<std::optional<QString>()> selectedProjectId;
        std::function<void()> clearProject;
        // Teardown behind the dashboard, in this order.
        std::function<void(QString projectId)> clearUncleanEditorSession;
        std::function<void()> stopWatchingRemoteChanges;
        std::function<void()> resetCursorWorkspace;
        std::function<QCoro::Task<void>()> resetEditorState;
        std::function<void()> clearSkillsForClosedProject;
        std::function<void()> resetChatSessionState;
        std::function<QCoro::Task<void>()> detachEditorLanguage;
        // Quit.
        std::function<void()> liftClosePrevention;
        std::function<void()> exitApplication;
        std::function<void()> destroyWindow;
        std::function<void(int exitCode)> endProcess;
    };

    explicit ProjectEditorWorkspaceExit(Hooks hooks);

    QCoro::Task<void> handleWorkspaceExit(WorkspaceExitKind kind);
    AppExitResponse didRequestAppExit();
    // The route's pop guard: true when the route may be popped at once. A
    // refused pop starts the leave flow unless an exit is already under way.
    bool allowPop();
    // The failed bootstrap's way out: no questions, but the flush still runs.
    QCoro::Task<void> performLeaveWorkspace();
    // Runs behind the dashboard on a copy of the hooks: the view is gone by then.
    static QCoro::Task<void> tearDownEditorWorkspaceAfterNavigate(Hooks hooks, std::optional<QString> projectId);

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

    static QString busyAiMessage(WorkspaceExitKind kind, bool isolatedEditsPending);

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
    Hooks m_hooks;
    // Shared with the teardown, which outlives the view.
    std::shared_ptr<State> m_state;

    bool mounted() const;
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
