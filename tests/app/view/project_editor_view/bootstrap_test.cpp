/*
 * Runs the editor screen's bootstrap against recording fakes and compares the outside calls it
 * makes, as text entries in one shared log. A test calls a bootstrap hook, lets frame() run the
 * queued callbacks and drain the events, and then reads the log, so an entry's place in it shows
 * when the call was made. The workspace exit is the real class as well, with most of its fakes
 * writing to a second log. Time comes from a fake clock, so a delay ends when a test advances it.
 */
#include "view/project_editor_view/project_editor_bootstrap.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"

#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/pending_result.h"
#include "support/project_editor_fakes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace std::chrono_literals;

namespace {

using namespace project_editor_test;

// The exit's way back, told apart from the bootstrap's own pop.
class LeavingScreen final : public FakeEditorScreen {
public:
    using FakeEditorScreen::FakeEditorScreen;
    // Bootstrap and exit write to the same log, so this entry has to differ from the "pop" of the
    // plain fake screen for a test to tell which of them left.
    void popView() override { m_events << "leave"; }
};

// Records each outside call in order; frames run when the test says. The exit
// shares the edit lock and presence with the bootstrap; the rest of what it
// does is not watched here.
class BootstrapTest : public ::testing::Test {
protected:
    // The fakes take this list in their constructors, and members are built in the order they are
    // declared, so both logs must stay above the fakes.
    QStringList log;
    // Takes the calls of the exit's own fakes, which would otherwise land between the bootstrap's
    // entries and break the exact comparisons.
    QStringList exitLog;
    FakeClock clock;
    // Refers to the clock, so it is declared after it and destroyed before it.
    FakeClockScope scope{clock};

    std::shared_ptr<FakeEditorScreen> screen = std::make_shared<FakeEditorScreen>(log);
    std::shared_ptr<FakeEditorPrompts> prompts = std::make_shared<FakeEditorPrompts>(log);
    std::shared_ptr<FakeEditorSelection> selection = std::make_shared<FakeEditorSelection>(log);
    std::shared_ptr<FakeEditorSessions> sessions = std::make_shared<FakeEditorSessions>(log);
    std::shared_ptr<FakeEditorToolchain> toolchain = std::make_shared<FakeEditorToolchain>(log);
    std::shared_ptr<FakeEditorProjectFolder> folder = std::make_shared<FakeEditorProjectFolder>(log);
    std::shared_ptr<FakeEditorFiles> files = std::make_shared<FakeEditorFiles>(log);
    std::shared_ptr<FakeEditorSourceControl> sourceControl = std::make_shared<FakeEditorSourceControl>(log);
    std::shared_ptr<FakeEditorWorkspaceServices> workspace = std::make_shared<FakeEditorWorkspaceServices>(log);
    std::shared_ptr<FakeEditorAssistant> assistant = std::make_shared<FakeEditorAssistant>(log);
    std::shared_ptr<FakeEditorAssistantContext> assistantContext = std::make_shared<FakeEditorAssistantContext>(log);

    // This body runs after bootstrap and exit are built. The values still reach them because they
    // share the fakes through pointers. The defaults describe a signed-in user whose project path
    // matches the folder on disk; tests change single fields from there.
    BootstrapTest()
    {
        selection->user = {QString("me"), QString("Ana")};
        folder->matchingFolder = "/projects/p1";
        // Maps a folder inside a project to the project's root, which the folder test uses to turn
        // a path ending in lib into /projects/p1.
        folder->projectRoots = {{"/projects/p1/lib", "/projects/p1"}};
        folder->localWorkspace = QString("/managed/p1");
    }

    ProjectEditorWorkspaceExit::Neighbours exitNeighbours()
    {
        ProjectEditorWorkspaceExit::Neighbours n;
        // Writes to the main log, unlike most of the exit's fakes, so that a leave shows up in
        // order among the bootstrap's steps.
        n.screen = std::make_shared<LeavingScreen>(log);
        n.prompts = std::make_shared<FakeEditorPrompts>(exitLog);
        n.selection = std::make_shared<FakeEditorSelection>(exitLog);
        // The same object the bootstrap uses: the lock and presence started by one are stopped by
        // the other, and both ends are seen in the main log.
        n.sessions = sessions;
        n.toolchain = std::make_shared<FakeEditorToolchain>(exitLog);
        n.files = std::make_shared<FakeEditorFiles>(exitLog);
        n.workspace = std::make_shared<FakeEditorWorkspaceServices>(exitLog);
        n.assistant = std::make_shared<FakeEditorAssistant>(exitLog);
        n.assistantContext = std::make_shared<FakeEditorAssistantContext>(exitLog);
        n.application = std::make_shared<FakeEditorApplication>(exitLog);
        return n;
    }

    // Hands out the fixture's own fakes, so a second bootstrap built inside a test meets the same
    // state and log as the first. Only lifecycle and workbench are new on each call.
    ProjectEditorBootstrap::Neighbours neighbours()
    {
        ProjectEditorBootstrap::Neighbours n;
        n.screen = screen;
        n.prompts = prompts;
        n.selection = selection;
        n.sessions = sessions;
        n.toolchain = toolchain;
        n.folder = folder;
        n.files = files;
        n.sourceControl = sourceControl;
        n.workspace = workspace;
        n.assistant = assistant;
        n.assistantContext = assistantContext;
        n.lifecycle = std::make_shared<FakeEditorLifecycle>(log);
        n.workbench = std::make_shared<FakeEditorWorkbench>(log);
        return n;
    }

    // The callbacks go first because they start the work; draining the events afterwards lets its
    // later steps finish. The other way round, the log would be read too early.
    void frame()
    {
        screen->runFrames();
        drainEvents();
    }

    static ProjectModel project(const QString& id = "p1", std::optional<QString> localPath = QString("/projects/p1"))
    {
        ProjectModel model;
        model.uid = id;
        model.localDiskPath = localPath;
        return model;
    }

    // The bootstrap takes the exit in its constructor, so the exit comes first. Both stay below
    // the fakes, whose pointers the two neighbour functions copy.
    ProjectEditorWorkspaceExit exit{exitNeighbours()};
    ProjectEditorBootstrap bootstrap{neighbours(), exit};
};

} // namespace

TEST_F(BootstrapTest, RunsItsNineStepsInOrderAfterTheFrame)
{
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    EXPECT_EQ(log, QStringList{"beginOpen"}) << "only the assistant hears of it before the frame";
    log.clear();
    frame();
    // The whole list is compared, so a missing, extra or swapped call fails. One step can make
    // several calls, which is why nine steps give sixteen entries.
    EXPECT_EQ(log, (QStringList{"runtime:flutter_app", "lock:me:p1", "presence:Ana:edit:member:me", "resetRuntime:p1",
                                "saveMemberPath:/projects/p1:me", "enableDisk:/projects/p1", "git:/projects/p1",
                                "fetchRemotes", "cursor:/projects/p1", "cursorStatus", "readiness", "skills",
                                "loadChat", "ensureStack", "commands", "extensions:/projects/p1"}));
    // The exit now knows which project holds the session.
    EXPECT_EQ(exit.editorSessionProjectId(), QString("p1"));

    log.clear();
    // The commands and extensions entries above were logged while this result was still open, so
    // readiness does not hold up the other steps. Only the language start waits for it, and it
    // uses the folder the result delivers.
    workspace->readiness->complete(QString("/projects/p1"));
    drainEvents();
    EXPECT_EQ(log, QStringList{"language:/projects/p1:flutter_app"}) << "the bootstrap ends with the readiness chain";
}

TEST_F(BootstrapTest, ASecondBuildInTheSameFrameQueuesNoSecondBootstrap)
{
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    // The first call logged beginOpen and queued the frame. This one adds the three cheap calls
    // and leaves the queue at one.
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    EXPECT_EQ(screen->frames.size(), 1);
    EXPECT_EQ(log, (QStringList{"beginOpen", "ensureChat", "skills", "ensureStack"}))
        << "rebuilds only repeat the cheap calls";
    // Even another project does not replace the waiting request: after the frame, the lock is the
    // one for p1.
    bootstrap.bootstrapWorkspace(project("p2"), QString("me"));
    EXPECT_EQ(screen->frames.size(), 1) << "a queued action drops further requests";
    frame();
    EXPECT_EQ(log.count("runtime:flutter_app"), 1);
    EXPECT_EQ(log.count("lock:me:p1"), 1);
}

TEST_F(BootstrapTest, ACancelledToolchainLeavesBeforeAnySession)
{
    toolchain->runtimeReady = false;
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    frame();
    // This entry was logged before the frame; without it, first() is the first thing the frame
    // itself did.
    log.removeOne("beginOpen");
    EXPECT_EQ(log.first(), "runtime:flutter_app");
    EXPECT_TRUE(log.contains("leave"));
    // The pattern is tied to the start of an entry, so it catches these steps whatever arguments
    // follow the name.
    EXPECT_TRUE(log.filter(QRegularExpression("^(lock|presence|resetRuntime|git|skills)")).isEmpty())
        << "no lock or presence, nor any later step, when set-up is cancelled";
    EXPECT_FALSE(exit.editorSessionProjectId());
}

TEST_F(BootstrapTest, ASkillLoadFailureLeavesAfterSayingWhatIsMissing)
{
    // Two names, hence the "(2 missing)" in the expected message.
    assistantContext->missingSkills = {"a.md", "b.md"};
    MessageCapture messages;
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    frame();
    const qsizetype skills = log.indexOf("skills");
    // indexOf gives -1 when nothing is found, and mid(0) would then return the whole log as if it
    // came after the skills step.
    ASSERT_GE(skills, 0);
    const QStringList after = log.mid(skills + 1);
    EXPECT_EQ(after.first(),
              "snack(6000ms):Could not load Orvane skills (2 missing). Check your connection and try again.");
    EXPECT_TRUE(after.contains("leave"));
    EXPECT_TRUE(after.contains("stopLock") && after.contains("stopPresence")) << "the leave ends both sessions";
    // These steps follow the skill load in a full run, so one of them in the log would mean the
    // failure did not stop the bootstrap.
    for (const QString later : {"loadChat", "commands", "extensions:/projects/p1"})
        EXPECT_FALSE(log.contains(later)) << later.toStdString();
    EXPECT_EQ(messages.startingWith("ProjectEditorView: skill preload failed — ").size(), 1);
}

TEST_F(BootstrapTest, LockAndPresenceStartOncePerProjectAndNamelessUsersAreUser)
{
    selection->user.displayName.reset();
    // Presence is announced with the mode the user gets, so this turns "edit" into "view" in the
    // entry below.
    sessions->canEdit = false;
    bootstrap.bootstrapWorkspace(project(), QString("me"));
    frame();
    EXPECT_TRUE(log.contains("presence:User:view:member:me"));

    // The same project again (after the selection changed and came back): no second session start.
    ProjectEditorBootstrap again{neighbours(), exit};
    log.clear();
    // This bootstrap is new and has seen no earlier run. What holds back a second lock must come
    // from the objects it shares with the first, such as the exit with its recorded project id.
    // The runtime reset still happens.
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
    // A signed-out user keeps the project's own path, and the disk is enabled only if that path
    // matches. A signed-in user gets the path saved when it leads to the project, so "
    // /projects/p1/lib " is trimmed and becomes /projects/p1. With a stale or absent path the
    // local workspace is asked for instead, and the disk is enabled only if one comes back.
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
        selection->user.id = c.user;
        folder->localWorkspace = c.workspace;
        // Each case needs its own pair, since an exit that remembers p1 and a bootstrap that has
        // already run it would skip steps.
        ProjectEditorWorkspaceExit ownExit{exitNeighbours()};
        ProjectEditorBootstrap own{neighbours(), ownExit};
        own.bootstrapWorkspace(project("p1", c.localPath), c.user);
        frame();
        const qsizetype from = log.indexOf("resetRuntime:p1") + 1;
        // On a string list this search must match the whole entry, so the pattern needs its
        // trailing wildcard.
        const qsizetype to = log.indexOf(QRegularExpression("git:.*"));
        // Also fails when no git entry exists, as to is then -1. In the first test's log
        // resetRuntime is entry 3 and git entry 6, so from would be 4 and the slice two entries
        // long.
        ASSERT_GT(to, from);
        EXPECT_EQ(log.mid(from, to - from), c.expected);
    }
}

TEST_F(BootstrapTest, DiskChangesReloadFileModelsOnceTheAssistantIsIdle)
{
    const IdeSessionDiskRecord first{QString("/projects/p1"), 1, true};
    // With no record before it, the folder itself is new, so the cursor follows it as well as the
    // file models.
    bootstrap.onIdeSessionChanged(std::nullopt, first);
    EXPECT_EQ(log, (QStringList{"cursor:/projects/p1", "reloadFileModels"}));

    log.clear();
    bootstrap.onIdeSessionChanged(first, {QString("/projects/p1"), 1, true});
    bootstrap.onIdeSessionChanged(first, {QString("/projects/p1"), 2, false});
    EXPECT_TRUE(log.isEmpty()) << "unchanged, or not the source of truth";

    assistant->pendingTurnWork = true;
    // Same folder with a new number: a reload is due, but the pending turn puts it off.
    bootstrap.onIdeSessionChanged(first, {QString("/projects/p1"), 3, true});
    clock.advance(700ms);
    clock.advance(700ms);
    EXPECT_TRUE(log.isEmpty()) << "re-checked every 700 ms while a turn is pending";
    assistant->pendingTurnWork = false;
    // Checks fell at 700 and 1400 ms, so the next is due at 2100. This stops at 2099, and the last
    // millisecond brings the reload.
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
    // Going inactive logs nothing at all, while resuming queues its work for the frame.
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
    selection->selected = project();
    log.clear();
    bootstrap.afterFirstFrame();
    EXPECT_EQ(log, (QStringList{"integration:me:p1", "prefetch:p1"}));
    log.clear();
    // The fake still has a project selected here, so the pop follows from the two flags and not
    // from the selection.
    bootstrap.onSelectedProjectChanged(true, false);
    EXPECT_EQ(log, QStringList{"pop"});

    log.clear();
    selection->selected.reset();
    bootstrap.noProjectSelected();
    frame();
    EXPECT_EQ(log, QStringList{"dashboard"});
}

TEST_F(BootstrapTest, AnUnmountedScreenStopsTheBootstrapAfterItsWait)
{
    auto runtime = std::make_shared<PendingResult<bool>>();
    toolchain->readyLater = runtime;
    // Shares the toolchain fake, so its runtime step stays open until the test completes the
    // result.
    ProjectEditorBootstrap waiting{neighbours(), exit};
    waiting.bootstrapWorkspace(project(), QString("me"));
    frame();
    log.removeOne("beginOpen");
    log.removeOne("runtime:flutter_app"); // the wait itself
    // Must come before the result completes, because the bootstrap looks at the screen when its
    // wait ends. The result is true, so only the hidden screen can stop the run, and the empty log
    // shows that it does not leave or pop either.
    screen->shown = false;
    runtime->complete(true);
    drainEvents();
    EXPECT_TRUE(log.isEmpty());
}
