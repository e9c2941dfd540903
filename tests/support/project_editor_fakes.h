#pragma once
// Fakes of the editor screen's neighbours (project_editor_dependencies.h). Each
// records the calls that change something into a list of events that the test
// reads, and answers from fields the test sets. A `hang…` field, when set,
// keeps that step waiting until the test completes it.

#include "services/ai/context/orvane_skill_content_loader.h"
#include "support/pending_result.h"
#include "view/project_editor_view/project_editor_dependencies.h"
#include "widgets/project_editor_view/workspace_leave_dialog.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <utility>

namespace project_editor_test {

// Waits for `hang` when set.
inline QCoro::Task<void> finishOrHang(std::shared_ptr<PendingVoid> hang)
{
    // A null pointer finishes the step at once. The pointer is taken by value, so the coroutine
    // keeps the pending result alive even if the test resets its field during the wait.
    if (hang) {
        auto waiting = hang->get();
        co_await waiting;
    }
}

// Frames run when the test says.
class FakeEditorScreen : public EditorScreen {
public:
    // Only a reference is kept, here and in the other fakes, so the list has to outlive them.
    explicit FakeEditorScreen(QStringList& events) : m_events(events) {}

    bool shown = true;
    // A pop leaves the screen, as the navigator's pop does.
    bool unmountOnPop = false;
    // Actions pile up here in the order they were queued, and none runs until runFrames() is
    // called.
    QList<std::function<void()>> frames;
    int rebuilds = 0;

    bool mounted() override { return shown; }
    void afterFrame(std::function<void()> action) override { frames << std::move(action); }
    // Finishes immediately and does not run the queued actions; awaiting it is not a substitute
    // for runFrames().
    QCoro::Task<void> endOfFrame() override { co_return; }
    void rebuild() override { ++rebuilds; }
    void popView() override
    {
        m_events << QStringLiteral("pop");
        // Without unmountOnPop the screen still reports itself mounted after a pop, so code that
        // checks mounted() carries on.
        if (unmountOnPop)
            shown = false;
    }
    void goToDashboard() override { m_events << QStringLiteral("dashboard"); }

    // Runs the actions queued for the next frame.
    void runFrames()
    {
        // The queue is emptied before the actions run, because an action may call afterFrame() and
        // appending to a list being iterated would invalidate the loop. If A and B are queued and
        // A queues C, this call runs A and B, and the next one runs C.
        const auto queued = std::exchange(frames, {});
        for (const auto& action : queued)
            action();
    }

protected:
    // Protected rather than private, so that a derived screen can write to the same list.
    QStringList& m_events;
};

// Questions are answered at once; the busy question is recorded with the
// dialog's own message.
class FakeEditorPrompts final : public EditorPrompts {
public:
    explicit FakeEditorPrompts(QStringList& events) : m_events(events) {}

    bool confirmAnswer = true;
    LeaveWorkspaceAction busyAnswer = LeaveWorkspaceAction::leaveWithoutSaving;
    // Collects the questions of both confirm() and confirmBusyAi() in the order asked. The event
    // list carries only the title or "busy", so the message has to be checked here.
    QList<WorkspaceExitQuestion> questions;
    // Holds the starting title and every later update in one sequence; dismissing the progress
    // leaves no entry.
    QStringList progressTitles;

    void showSnackBar(const QString& text, std::chrono::milliseconds duration) override
    {
        // A text "Saved" shown for 1500 ms gives "snack(1500ms):Saved". The text is filled in
        // last, so a "%1" inside it is left as it is.
        m_events << QStringLiteral("snack(%1ms):%2").arg(duration.count()).arg(text);
    }
    QCoro::Task<bool> confirm(WorkspaceExitQuestion question) override
    {
        questions << question;
        m_events << QStringLiteral("ask:") + question.title;
        co_return confirmAnswer;
    }
    QCoro::Task<LeaveWorkspaceAction> confirmBusyAi(WorkspaceExitKind kind, bool isolatedEditsPending) override
    {
        WorkspaceExitQuestion question;
        question.title = QStringLiteral("AI is still working");
        // The title is fixed here, but the message comes from the dialog's own function, so a test
        // sees the wording for this kind of exit and for pending isolated edits.
        question.message = busyAiLeaveMessage(kind, isolatedEditsPending);
        questions << question;
        m_events << QStringLiteral("ask:busy");
        co_return busyAnswer;
    }
    QCoro::Task<void> runTaskProgress(std::function<QCoro::Task<void>()> action, QString title, QString) override
    {
        progressTitles << title;
        // The action really runs, and an exception from it reaches the caller. `action` is a
        // by-value parameter and so lives in this coroutine's frame; if it is a coroutine lambda,
        // its captures stay valid until the task ends.
        auto running = action();
        co_await running;
    }
    void updateTaskProgress(const QString& title) override { progressTitles << title; }
    void dismissTaskProgress() override {}

private:
    QStringList& m_events;
};

// Only clearProject() leaves an event; the three queries are silent, so a test cannot tell from
// the list how often they were asked.
class FakeEditorSelection final : public EditorSelection {
public:
    explicit FakeEditorSelection(QStringList& events) : m_events(events) {}

    std::optional<ProjectModel> selected;
    EditorSignedInUser user;
    bool support = false;

    std::optional<ProjectModel> selectedProject() override { return selected; }
    EditorSignedInUser signedInUser() override { return user; }
    bool openedAsSupport() override { return support; }
    void clearProject() override
    {
        m_events << QStringLiteral("clearProject");
        // From here on selectedProject() answers nothing, so code that needs the project after
        // clearing must have taken its copy earlier.
        selected.reset();
    }

private:
    QStringList& m_events;
};

class FakeEditorSessions final : public EditorSessions {
public:
    explicit FakeEditorSessions(QStringList& events) : m_events(events) {}

    // Set by the test alone: starting or stopping the lock session does not change it.
    bool canEdit = true;
    // Separate fields, so a test can hold the lock's stop while presence stops at once, or the
    // other way round.
    std::shared_ptr<PendingVoid> hangLock, hangPresence;

    QCoro::Task<void> startLockSession(std::optional<QString> userId, ProjectModel project) override
    {
        // A dash stands for a missing user: "lock:u1:p1" when signed in, "lock:-:p1" when not.
        m_events << QStringLiteral("lock:") + userId.value_or(QStringLiteral("-")) + QLatin1Char(':') + project.uid;
        co_return;
    }
    bool canEditProject() override { return canEdit; }
    QCoro::Task<void> stopLockSession() override
    {
        m_events << QStringLiteral("stopLock");
        // This method is not a coroutine itself; it records the event and passes on the helper's
        // task. The event is therefore there as soon as the method is called, whether or not the
        // caller awaits the result.
        return finishOrHang(hangLock);
    }
    QCoro::Task<void> startPresenceSession(QString displayName, bool edit, bool openedAsSupport,
                                           std::optional<QString> userId, ProjectModel) override
    {
        // For example "presence:Ada:edit:member:u1", or "presence:Ada:view:support:-" for a
        // support visit without a user id. The project is not part of the event.
        m_events << QStringLiteral("presence:%1:%2:%3:%4")
                        .arg(displayName, edit ? QStringLiteral("edit") : QStringLiteral("view"),
                             openedAsSupport ? QStringLiteral("support") : QStringLiteral("member"),
                             userId.value_or(QStringLiteral("-")));
        co_return;
    }
    QCoro::Task<void> stopPresenceSession() override
    {
        m_events << QStringLiteral("stopPresence");
        return finishOrHang(hangPresence);
    }
    QCoro::Task<void> presenceResumed() override
    {
        m_events << QStringLiteral("presenceResumed");
        co_return;
    }
    void presencePaused() override { m_events << QStringLiteral("presencePaused"); }

private:
    QStringList& m_events;
};

class FakeEditorToolchain final : public EditorToolchain {
public:
    explicit FakeEditorToolchain(QStringList& events) : m_events(events) {}

    // Used only while readyLater is null; otherwise the answer is the value the test completes
    // that with.
    bool runtimeReady = true;
    // When set, the toolchain answers once the test completes it.
    std::shared_ptr<PendingResult<bool>> readyLater;

    QCoro::Task<bool> ensureRuntimeReady(QString projectTypeId) override
    {
        m_events << QStringLiteral("runtime:") + projectTypeId;
        if (readyLater) {
            // The local pointer keeps the pending result alive through the wait, even if the test
            // replaces readyLater meanwhile.
            const std::shared_ptr<PendingResult<bool>> pending = readyLater;
            auto waiting = pending->get();
            co_return co_await waiting;
        }
        co_return runtimeReady;
    }
    QCoro::Task<void> resetRuntimeForProjectOpen(QString projectId) override
    {
        m_events << QStringLiteral("resetRuntime:") + projectId;
        co_return;
    }
    QCoro::Task<void> stopAllPreviewBuilds() override
    {
        m_events << QStringLiteral("stopPreviews");
        co_return;
    }

private:
    QStringList& m_events;
};

// One folder matches the project; the session's root follows the folder last
// made the source of truth.
class FakeEditorProjectFolder final : public EditorProjectFolder {
public:
    explicit FakeEditorProjectFolder(QStringList& events) : m_events(events) {}

    // Until a test sets it, only an empty folder path matches.
    QString matchingFolder;
    // A folder inside a supported project, and that project's root.
    QHash<QString, QString> projectRoots;
    // Returned by ensureLocalWorkspace() as it stands; empty means that no workspace could be
    // provided.
    std::optional<QString> localWorkspace;
    std::optional<QString> root;

    // A plain text comparison that ignores the project: "/work/app" and "/work/app/" count as
    // different folders.
    bool folderMatchesProject(const QString& folder, const ProjectModel&) override { return folder == matchingFolder; }
    std::optional<QString> resolveSupportedProjectRoot(const QString& folder) override
    {
        // Looks up the exact path and does not climb to parent folders, so each subfolder a test
        // uses needs its own entry.
        const auto found = projectRoots.constFind(folder);
        return found == projectRoots.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> localDiskPath, QString) override
    {
        // Only recorded: restoring a path does not set the session root, so a test that expects a
        // restored folder has to set `root` itself.
        m_events << QStringLiteral("restore:") + localDiskPath.value_or(QStringLiteral("-"));
        co_return;
    }
    void saveMemberDiskPath(const QString& folder, const QString& userId, const QString&) override
    {
        m_events << QStringLiteral("saveMemberPath:") + folder + QLatin1Char(':') + userId;
    }
    QCoro::Task<std::optional<QString>> ensureLocalWorkspace(QString, ProjectModel) override
    {
        // Providing a workspace does not make it the session root either; that takes a call to
        // enableDiskSourceOfTruth().
        m_events << QStringLiteral("ensureLocalWorkspace");
        co_return localWorkspace;
    }
    void enableDiskSourceOfTruth(const QString& folder) override
    {
        m_events << QStringLiteral("enableDisk:") + folder;
        // The one place where the fake itself changes the root. A later call replaces it, and no
        // method here clears it.
        root = folder;
    }
    std::optional<QString> sessionRoot() override { return root; }

private:
    QStringList& m_events;
};

class FakeEditorFiles final : public EditorFiles {
public:
    explicit FakeEditorFiles(QStringList& events) : m_events(events) {}

    std::shared_ptr<PendingVoid> hangFlush;
    bool failFlush = false; // the flush throws, as a save on a full disk did
    // A flush does not empty this list, so a test that expects the files to be saved has to clear
    // it.
    QList<EditorUnsavedFile> unsaved;

    QCoro::Task<void> flushPendingDiskSaves() override
    {
        m_events << QStringLiteral("flush");
        // Failing takes precedence: with both fields set, hangFlush is never waited for.
        if (failFlush)
            return failingFlush();
        return finishOrHang(hangFlush);
    }
    QList<EditorUnsavedFile> unsavedFiles() override { return unsaved; }
    void persistOpenEditorFilesNow() override { m_events << QStringLiteral("persistTabs"); }
    QCoro::Task<void> refreshFromDisk() override
    {
        m_events << QStringLiteral("refreshFromDisk");
        co_return;
    }
    QCoro::Task<void> resetEditorState() override
    {
        m_events << QStringLiteral("resetSession");
        co_return;
    }
    void clearUncleanEditorSession(const QString& projectId) override
    {
        m_events << QStringLiteral("clearUnclean:") + projectId;
    }
    void stopWatchingRemoteChanges() override { m_events << QStringLiteral("stopRemoteWatch"); }

private:
    static QCoro::Task<void> failingFlush()
    {
        throw std::runtime_error("No space left on device");
        // Never reached, but it makes this function a coroutine. The exception is thus stored in
        // the task and comes out where the caller awaits it; without this line it would be thrown
        // straight out of flushPendingDiskSaves().
        co_return;
    }

    QStringList& m_events;
};

class FakeEditorSourceControl final : public EditorSourceControl {
public:
    explicit FakeEditorSourceControl(QStringList& events) : m_events(events) {}

    QCoro::Task<void> attachGit(QString, std::optional<QString> root) override
    {
        // "git:-" shows that source control was attached without a folder. The first argument is
        // not recorded.
        m_events << QStringLiteral("git:") + root.value_or(QStringLiteral("-"));
        co_return;
    }
    void fetchRemotesInBackground() override { m_events << QStringLiteral("fetchRemotes"); }

private:
    QStringList& m_events;
};

// The folder becomes ready for analysis when the test completes `readiness`.
class FakeEditorWorkspaceServices final : public EditorWorkspaceServices {
public:
    explicit FakeEditorWorkspaceServices(QStringList& events) : m_events(events) {}

    // Unlike the hang fields this one is never null by default, so analysis readiness waits in
    // every test until it is completed. It can be completed with a folder or with std::nullopt.
    std::shared_ptr<PendingResult<std::optional<QString>>> readiness =
        std::make_shared<PendingResult<std::optional<QString>>>();
    std::shared_ptr<PendingVoid> hangDetach;

    void attachCursorWorkspace(const std::optional<QString>& root) override
    {
        // The root is written into the event and not kept, so resetCursorWorkspace() has nothing
        // to undo here.
        m_events << QStringLiteral("cursor:") + root.value_or(QStringLiteral("-"));
    }
    QCoro::Task<void> refreshCursorStatus() override
    {
        m_events << QStringLiteral("cursorStatus");
        co_return;
    }
    void resetCursorWorkspace() override { m_events << QStringLiteral("resetCursor"); }
    QCoro::Task<std::optional<QString>> ensureReadyForAnalysis() override
    {
        m_events << QStringLiteral("readiness");
        // Every call draws on the same pending result, so a test that needs a second, separate
        // answer has to put a new object into `readiness`.
        return readiness->get();
    }
    QCoro::Task<void> attachEditorLanguage(QString root, QString projectTypeId) override
    {
        m_events << QStringLiteral("language:") + root + QLatin1Char(':') + projectTypeId;
        co_return;
    }
    QCoro::Task<void> detachEditorLanguage() override
    {
        m_events << QStringLiteral("detachLanguage");
        // Detaching can be held, while attaching above always finishes at once.
        return finishOrHang(hangDetach);
    }

private:
    QStringList& m_events;
};

class FakeEditorAssistant final : public EditorAssistant {
public:
    explicit FakeEditorAssistant(QStringList& events) : m_events(events) {}

    // The three flags are independent and stay as set: neither aborting the turn nor discarding
    // the worktrees clears them. A test that needs the assistant to become idle after an abort has
    // to change them itself.
    bool pendingTurnWork = false;
    bool optimizing = false;
    bool isolatedEdits = false;
    std::shared_ptr<PendingVoid> hangAbort;

    void ensureChatSessionForOpenProject() override { m_events << QStringLiteral("ensureChat"); }
    void beginProjectOpen() override { m_events << QStringLiteral("beginOpen"); }
    void loadChatForProject() override { m_events << QStringLiteral("loadChat"); }
    bool hasPendingChatTurnWork() override { return pendingTurnWork; }
    bool optimizingPrompt() override { return optimizing; }
    bool isolatedEditsPending() override { return isolatedEdits; }
    QCoro::Task<void> discardAllWorktreesForProject() override
    {
        m_events << QStringLiteral("discardWorktrees");
        co_return;
    }
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave() override
    {
        m_events << QStringLiteral("abortAi");
        // "abortAi" means that the abort was requested, not that it finished; with hangAbort set,
        // the task stays open until the test completes it.
        return finishOrHang(hangAbort);
    }
    void resetChatSessionState() override { m_events << QStringLiteral("resetChat"); }

private:
    QStringList& m_events;
};

class FakeEditorAssistantContext final : public EditorAssistantContext {
public:
    explicit FakeEditorAssistantContext(QStringList& events) : m_events(events) {}

    // Skill assets that stay missing: the preload fails naming them.
    QStringList missingSkills;

    void ensureStackInfrastructureForOpenProject() override { m_events << QStringLiteral("ensureStack"); }
    QCoro::Task<void> preloadSkills(QString, QString) override
    {
        // Recorded before the check, so a failed preload leaves the same event as a successful
        // one.
        m_events << QStringLiteral("skills");
        // Thrown inside a coroutine, so the caller meets it when awaiting the preload and not at
        // the call. It reports the loader's own attempt count, although no loading is tried here.
        if (!missingSkills.isEmpty())
            throw OrvaneSkillLoadException(OrvaneSkillContentLoader::attempts, missingSkills);
        co_return;
    }
    void clearSkillsForClosedProject() override { m_events << QStringLiteral("clearSkills"); }
    void reloadDiskFileModels() override { m_events << QStringLiteral("reloadFileModels"); }
    void prefetchOtherProjectsForComposer(const QString& projectId) override
    {
        m_events << QStringLiteral("prefetch:") + projectId;
    }

private:
    QStringList& m_events;
};

// Each notification becomes one event and nothing is remembered between them, so a pause without
// an earlier resume is accepted as well.
class FakeEditorLifecycle final : public EditorLifecycle {
public:
    explicit FakeEditorLifecycle(QStringList& events) : m_events(events) {}

    void toolsResumed() override { m_events << QStringLiteral("toolsResumed"); }
    void toolsPaused() override { m_events << QStringLiteral("toolsPaused"); }
    void windowFocusGained() override { m_events << QStringLiteral("focus"); }

private:
    QStringList& m_events;
};

class FakeEditorWorkbench final : public EditorWorkbench {
public:
    explicit FakeEditorWorkbench(QStringList& events) : m_events(events) {}

    void ensureCommandsRegistered() override { m_events << QStringLiteral("commands"); }
    void reloadExtensionHost(const std::optional<QString>& root) override
    {
        // A reload without a folder is written as "extensions:-", which sets it apart from a
        // reload that did not happen.
        m_events << QStringLiteral("extensions:") + root.value_or(QStringLiteral("-"));
    }
    void refreshIntegration(const QString& userId, const ProjectModel& project) override
    {
        // User first, then project: "integration:u1:p1".
        m_events << QStringLiteral("integration:") + userId + QLatin1Char(':') + project.uid;
    }

private:
    QStringList& m_events;
};

class FakeEditorApplication final : public EditorApplication {
public:
    explicit FakeEditorApplication(QStringList& events) : m_events(events) {}

    // The code the process ended with; -1 while it runs.
    int exitCode = -1;

    void liftClosePrevention() override { m_events << QStringLiteral("liftClosePrevention"); }
    void exitApplication() override { m_events << QStringLiteral("exitApplication"); }
    void destroyWindow() override { m_events << QStringLiteral("destroyWindow"); }
    void endProcess(int code) override
    {
        m_events << QStringLiteral("end");
        // Nothing ends here and control returns to the caller, so any code after the call still
        // runs in a test. A second call overwrites the code, while the event list shows both.
        exitCode = code;
    }

private:
    QStringList& m_events;
};

} // namespace project_editor_test
