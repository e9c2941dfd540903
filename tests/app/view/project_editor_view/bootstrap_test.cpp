#include "view/project_editor_view/project_editor_bootstrap.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"

#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/pending_result.h"
#include "services/ai/skills/orvane_skill_content_loader.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace std::chrono_literals;

namespace {

QCoro::Task<void> done()
{
    co_return;
}

// Records each outside call in order; frames run when the test says.
class BootstrapTest : public ::testing::Test {
protected:
    QStringList log;
    QList<std::function<void()>> frameQueue;
    bool mounted = true;
    EditorSignedInUser user{QString("me"), QString("Ana")};
    bool runtimeReady = true;
    bool canEdit = true;
    bool skillsFail = false;
    bool aiBusy = false;
    QString matchingFolder = "/projects/p1";
    std::optional<QString> localWorkspace = QString("/managed/p1");
    std::optional<QString> sessionRoot;
    std::optional<ProjectModel> selected;
    std::shared_ptr<PendingResult<std::optional<QString>>> readiness =
        std::make_shared<PendingResult<std::optional<QString>>>();
    FakeClock clock;
    FakeClockScope scope{clock};

    std::function<void()> note(const QString& name)
    {
        return [this, name] { log << name; };
    }

    ProjectEditorWorkspaceExit::Hooks exitHooks()
    {
        ProjectEditorWorkspaceExit::Hooks h;
        h.mounted = [this] { return mounted; };
        h.popView = note("leave");
        h.stopEditorLockSession = [this] {
            log << "stopLock";
            return done();
        };
        h.stopEditorPresenceSession = [this] {
            log << "stopPresence";
            return done();
        };
        return h;
    }

    ProjectEditorBootstrap::Hooks hooks()
    {
        ProjectEditorBootstrap::Hooks h;
        h.mounted = [this] { return mounted; };
        h.afterFrame = [this](std::function<void()> action) { frameQueue << std::move(action); };
        h.ensureChatSessionForOpenProject = note("ensureChat");
        h.ensureStackInfrastructureForOpenProject = note("ensureStack");
        h.ensureRuntimeReady = [this](QString typeId) -> QCoro::Task<bool> {
            log << "runtime:" + typeId;
            co_return runtimeReady;
        };
        h.signedInUser = [this] { return user; };
        h.startLockSession = [this](std::optional<QString> uid, ProjectModel project) {
            log << "lock:" + uid.value_or("-") + ":" + project.uid;
            return done();
        };
        h.canEditProject = [this] { return canEdit; };
        h.openedAsSupport = [] { return false; };
        h.startPresenceSession = [this](QString name, bool edit, bool support, std::optional<QString> uid,
                                        ProjectModel) {
            log << QString("presence:%1:%2:%3:%4").arg(name, edit ? "edit" : "view", support ? "support" : "member",
                                                       uid.value_or("-"));
            return done();
        };
        h.resetRuntimeForProjectOpen = [this](QString id) {
            log << "resetRuntime:" + id;
            return done();
        };
        h.folderMatchesProject = [this](QString folder, ProjectModel) { return folder == matchingFolder; };
        h.restoreProjectPathIfExists = [this](std::optional<QString> path, QString) {
            log << "restore:" + path.value_or("-");
            return done();
        };
        h.resolveSupportedProjectRoot = [](QString folder) -> std::optional<QString> {
            if (folder.endsWith("/lib"))
                return folder.chopped(4);
            return std::nullopt;
        };
        h.saveMemberDiskPath = [this](QString folder, QString uid, QString) { log << "saveMemberPath:" + folder + ":" + uid; };
        h.ensureLocalWorkspace = [this](QString, ProjectModel) -> QCoro::Task<std::optional<QString>> {
            log << "ensureLocalWorkspace";
            co_return localWorkspace;
        };
        h.enableDiskSourceOfTruth = [this](QString folder) {
            log << "enableDisk:" + folder;
            sessionRoot = folder;
        };
        h.sessionRoot = [this] { return sessionRoot; };
        h.attachGit = [this](QString, std::optional<QString> root) {
            log << "git:" + root.value_or("-");
            return done();
        };
        h.fetchRemotesInBackground = note("fetchRemotes");
        h.attachCursorWorkspace = [this](std::optional<QString> root) { log << "cursor:" + root.value_or("-"); };
        h.refreshCursorStatus = [this] {
            log << "cursorStatus";
            return done();
        };
        h.ensureReadyForAnalysis = [this] {
            log << "readiness";
            return readiness->get();
        };
        h.attachEditorLanguage = [this](QString root, QString typeId) {
            log << "language:" + root + ":" + typeId;
            return done();
        };
        h.preloadSkills = [this](QString, QString) -> QCoro::Task<void> {
            log << "skills";
            if (skillsFail)
                throw OrvaneSkillLoadException(3, {"a.md", "b.md"});
            co_return;
        };
        h.showSnackBar = [this](QString text, std::chrono::milliseconds duration) {
            log << QString("snack(%1ms):%2").arg(duration.count()).arg(text);
        };
        h.loadChatForProject = note("loadChat");
        h.ensureCommandsRegistered = note("commands");
        h.reloadExtensionHost = [this](std::optional<QString> root) { log << "extensions:" + root.value_or("-"); };
        h.hasPendingChatTurnWork = [this] { return aiBusy; };
        h.optimizingPrompt = [] { return false; };
        h.reloadDiskFileModels = note("reloadFileModels");
        h.refreshFromDisk = [this] {
            log << "refreshFromDisk";
            return done();
        };
        h.persistOpenEditorFilesNow = note("persistTabs");
        h.presenceResumed = [this] {
            log << "presenceResumed";
            return done();
        };
        h.presencePaused = note("presencePaused");
        h.toolsResumed = note("toolsResumed");
        h.toolsPaused = note("toolsPaused");
        h.windowFocusGained = note("focus");
        h.selectedProject = [this] { return selected; };
        h.popView = note("pop");
        h.goToDashboard = note("dashboard");
        h.refreshIntegration = [this](QString uid, ProjectModel project) { log << "integration:" + uid + ":" + project.uid; };
        h.prefetchOtherProjectsForComposer = [this](QString id) { log << "prefetch:" + id; };
        return h;
    }

    void frame()
    {
        const auto queued = std::exchange(frameQueue, {});
        for (const auto& action : queued)
            action();
        drainEvents();
    }

    static ProjectModel project(const QString& id = "p1", std::optional<QString> localPath = QString("/projects/p1"))
    {
        ProjectModel model;
        model.uid = id;
        model.localDiskPath = localPath;
        return model;
    }

    ProjectEditorWorkspaceExit exit{exitHooks()};
    ProjectEditorBootstrap bootstrap{hooks(), exit};
};

} // namespace

TEST_F(BootstrapTest, RunsItsNineStepsInOrderAfterTheFrame)
{
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    EXPECT_TRUE(log.isEmpty()) << "nothing runs before the frame";
    frame();
    EXPECT_EQ(log, (QStringList{"runtime:flutter_app", "lock:me:p1", "presence:Ana:edit:member:me", "resetRuntime:p1",
                                "saveMemberPath:/projects/p1:me", "enableDisk:/projects/p1", "git:/projects/p1",
                                "fetchRemotes", "cursor:/projects/p1", "cursorStatus", "readiness", "skills",
                                "loadChat", "ensureStack", "commands", "extensions:/projects/p1"}));
    EXPECT_EQ(exit.editorSessionProjectId(), QString("p1"));

    log.clear();
    readiness->complete(QString("/projects/p1"));
    drainEvents();
    EXPECT_EQ(log, QStringList{"language:/projects/p1:flutter_app"}) << "the bootstrap ends with the readiness chain";
}

TEST_F(BootstrapTest, ASecondBuildInTheSameFrameQueuesNoSecondBootstrap)
{
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    EXPECT_EQ(frameQueue.size(), 1);
    EXPECT_EQ(log, (QStringList{"ensureChat", "skills", "ensureStack"})) << "rebuilds only repeat the cheap calls";
    bootstrap.bootstrapWorkspace(project("p2"), QString("me"));
    EXPECT_EQ(frameQueue.size(), 1) << "a queued action drops further requests";
    frame();
    EXPECT_EQ(log.count("runtime:flutter_app"), 1);
    EXPECT_EQ(log.count("lock:me:p1"), 1);
}

TEST_F(BootstrapTest, ACancelledToolchainLeavesBeforeAnySession)
{
    runtimeReady = false;
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    frame();
    EXPECT_EQ(log.first(), "runtime:flutter_app");
    EXPECT_TRUE(log.contains("leave"));
    EXPECT_TRUE(log.filter(QRegularExpression("^(lock|presence|resetRuntime|git|skills)")).isEmpty())
        << "no lock or presence, nor any later step, when set-up is cancelled";
    EXPECT_FALSE(exit.editorSessionProjectId());
}

TEST_F(BootstrapTest, ASkillLoadFailureLeavesAfterSayingWhatIsMissing)
{
    skillsFail = true;
    MessageCapture messages;
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    frame();
    const qsizetype skills = log.indexOf("skills");
    ASSERT_GE(skills, 0);
    const QStringList after = log.mid(skills + 1);
    EXPECT_EQ(after.first(),
              "snack(6000ms):Could not load Orvane skills (2 missing). Check your connection and try again.");
    EXPECT_TRUE(after.contains("leave"));
    EXPECT_TRUE(after.contains("stopLock") && after.contains("stopPresence")) << "the leave ends both sessions";
    for (const QString later : {"loadChat", "commands", "extensions:/projects/p1"})
        EXPECT_FALSE(log.contains(later)) << later.toStdString();
    EXPECT_EQ(messages.startingWith("ProjectEditorView: skill preload failed — ").size(), 1);
}

TEST_F(BootstrapTest, LockAndPresenceStartOncePerProjectAndNamelessUsersAreUser)
{
    user.displayName.reset();
    canEdit = false;
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    frame();
    EXPECT_TRUE(log.contains("presence:User:view:member:me"));

    // The same project again (after the selection changed and came back): no second session start.
    ProjectEditorBootstrap again{hooks(), exit};
    log.clear();
    again.bootstrapWorkspace(project(), QString("me"));
    frame();
    EXPECT_FALSE(log.contains("lock:me:p1"));
    EXPECT_TRUE(log.contains("resetRuntime:p1"));
}

TEST_F(BootstrapTest, ChoosesTheFolderOnDisk)
{
    struct Case {
        const char* name;
        std::optional<QString> user;
        std::optional<QString> localPath;
        std::optional<QString> workspace;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"signed out, matching", std::nullopt, QString("/projects/p1"), std::nullopt,
         {"restore:/projects/p1", "enableDisk:/projects/p1"}},
        {"signed out, stale", std::nullopt, QString("/gone"), std::nullopt, {"restore:/gone"}},
        {"member, path inside the project", QString("me"), QString(" /projects/p1/lib "), std::nullopt,
         {"saveMemberPath:/projects/p1:me", "enableDisk:/projects/p1"}},
        {"member, stale path", QString("me"), QString("/gone"), QString("/managed/p1"),
         {"ensureLocalWorkspace", "enableDisk:/managed/p1"}},
        {"not a member", QString("me"), std::nullopt, std::nullopt, {"ensureLocalWorkspace"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        user.id = c.user;
        localWorkspace = c.workspace;
        ProjectEditorWorkspaceExit ownExit{exitHooks()};
        ProjectEditorBootstrap own{hooks(), ownExit};
        own.bootstrapWorkspace(project("p1", c.localPath), c.user);
        frame();
        const qsizetype from = log.indexOf("resetRuntime:p1") + 1;
        const qsizetype to = log.indexOf(QRegularExpression("git:.*"));
        ASSERT_GT(to, from);
        EXPECT_EQ(log.mid(from, to - from), c.expected);
    }
}

TEST_F(BootstrapTest, DiskChangesReloadFileModelsOnceTheAssistantIsIdle)
{
    const IdeSessionDiskRecord first{QString("/projects/p1"), 1, true};
    bootstrap.onIdeSessionChanged(std::nullopt, first);
    EXPECT_EQ(log, (QStringList{"cursor:/projects/p1", "reloadFileModels"}));

    log.clear();
    bootstrap.onIdeSessionChanged(first, {QString("/projects/p1"), 1, true});
    bootstrap.onIdeSessionChanged(first, {QString("/projects/p1"), 2, false});
    EXPECT_TRUE(log.isEmpty()) << "unchanged, or not the source of truth";

    aiBusy = true;
    bootstrap.onIdeSessionChanged(first, {QString("/projects/p1"), 3, true});
    clock.advance(700ms);
    clock.advance(700ms);
    EXPECT_TRUE(log.isEmpty()) << "re-checked every 700 ms while a turn is pending";
    aiBusy = false;
    clock.advance(699ms);
    EXPECT_TRUE(log.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(log, QStringList{"reloadFileModels"});
    EXPECT_FALSE(bootstrap.deferredDiskReloadPending());
}

TEST_F(BootstrapTest, LifecycleFocusAndSelectionRouteToTheControllers)
{
    bootstrap.didChangeAppLifecycleState(AppLifecycleState::paused);
    EXPECT_EQ(log, (QStringList{"persistTabs", "presencePaused", "toolsPaused"}));
    log.clear();
    bootstrap.didChangeAppLifecycleState(AppLifecycleState::inactive);
    bootstrap.didChangeAppLifecycleState(AppLifecycleState::resumed);
    EXPECT_TRUE(log.isEmpty()) << "resuming waits for the next frame";
    frame();
    EXPECT_EQ(log, (QStringList{"refreshFromDisk", "presenceResumed", "toolsResumed", "ensureChat"}));
    log.clear();
    bootstrap.onWindowFocus();
    EXPECT_EQ(log, QStringList{"focus"});

    log.clear();
    bootstrap.afterFirstFrame();
    EXPECT_EQ(log, QStringList{"pop"}) << "no project selected";
    selected = project();
    log.clear();
    bootstrap.afterFirstFrame();
    EXPECT_EQ(log, (QStringList{"integration:me:p1", "prefetch:p1"}));
    log.clear();
    bootstrap.onSelectedProjectChanged(true, false);
    EXPECT_EQ(log, QStringList{"pop"});

    log.clear();
    selected.reset();
    bootstrap.noProjectSelected();
    frame();
    EXPECT_EQ(log, QStringList{"dashboard"});
}

TEST_F(BootstrapTest, AnUnmountedScreenStopsTheBootstrapAfterItsWait)
{
    auto runtime = std::make_shared<PendingResult<bool>>();
    ProjectEditorBootstrap::Hooks h = hooks();
    h.ensureRuntimeReady = [runtime](QString) { return runtime->get(); };
    ProjectEditorBootstrap waiting{h, exit};
    waiting.bootstrapWorkspace(project(), QString("me"));
    frame();
    mounted = false;
    runtime->complete(true);
    drainEvents();
    EXPECT_TRUE(log.isEmpty());
}
