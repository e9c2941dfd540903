// The project load's own steps (turn sessions dropped with their runs
// cancelled and their waits ended, queues restored, files loading) and the
// automatic resume of a shown chat, which the send guards hold too.

#include "prompt_send_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

// Runs the project load against a fake of its outer side, loadSide, which records what the load
// asks for. Turns, chats, queue and send gate are the ones that the send fixture already holds.
class ProjectLoadTest : public PromptSendFixture {
protected:
    void TearDown() override
    {
        // The open-tabs entry of project "p" is removed before the base tears down, while the
        // container can still be read, so that it does not carry over into another test.
        appContainer().read(localKeyValueStore).getStorage().remove(AiAssistantChatList::openTabsKeyPrefix + QStringLiteral("p"));
        PromptSendFixture::TearDown();
    }
    // Sets up both things a resume looks for: the stored checkpoint, and the mark that makes the
    // chat eligible.
    void saveCheckpoint()
    {
        AiCursorDurableCheckpointHelper::save(appContainer().read(localKeyValueStore), 3, QStringLiteral("agent"), chat, QStringLiteral("p"), QStringLiteral("run-1"));
        piecesOf(controller).delivery().setDurableResumeEligible(chat, true);
    }
    // Must stay declared before `load`, which is given it in its initializer. Members are built in
    // the order of their declaration.
    FakeProjectLoadSide loadSide;
    AiAssistantProjectLoad load{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).chatList(),
                                 piecesOf(controller).delivery(), piecesOf(controller).transcript(), piecesOf(controller).agentRun(), queue},
                                gate,
                                loadSide};
};

TEST_F(ProjectLoadTest, LoadDropsTurnSessionsCancelsOrphanRunsAndRestoresTheQueues)
{
    AiActiveTurnSession& running = piecesOf(controller).turns().ensureTurn(QStringLiteral("other"));
    running.setStreaming(true);
    // The spaces around the id are deliberate: the run is cancelled as "run-9", so the id is
    // trimmed on the way.
    running.followRun(QStringLiteral("  run-9 "));
    running.openAgentTurn();
    // The completer is copied out before the load, because the load drops the session and
    // `running` must not be used after that. The copy still sees the wait end.
    const SharedFuture<bool> wait = *running.agentTurnCompleter();
    // A session without a run. It is dropped like the other one, but its chat is not marked for a
    // fresh agent.
    piecesOf(controller).turns().ensureTurn(QStringLiteral("idle"));

    AiPromptQueueItem item;
    item.id = QStringLiteral("q");
    item.chatId = chat;
    item.text = QStringLiteral("queued before the restart");
    item.createdAt = clock.nowUtc();
    queueStore.save(QStringLiteral("p"), {{chat, {item}}});
    // The block is set before the load so that the check below shows it being lifted.
    piecesOf(controller).turns().blockPromptQueueDrain(chat);

    load.loadForProject();
    EXPECT_EQ(loadSide.cancelledRuns, QStringList{"run-9"});
    EXPECT_TRUE(wait.isSettled()) << "the dropped turn's wait ends";
    EXPECT_TRUE(piecesOf(controller).agentRun().forceFreshAgentChatIds().contains(QStringLiteral("other")));
    EXPECT_FALSE(piecesOf(controller).agentRun().forceFreshAgentChatIds().contains(QStringLiteral("idle")));
    EXPECT_TRUE(piecesOf(controller).turns().turnKeys().isEmpty());
    EXPECT_EQ(loadSide.cancelledAsks, QStringList{"project_switch"});
    EXPECT_EQ(loadSide.keptIntentsFor, QStringList{"p"});
    EXPECT_EQ(queue.queuedPromptCountForChat(chat), 1);
    EXPECT_FALSE(piecesOf(controller).turns().isPromptQueueDrainBlocked(chat));
    // loadForProject returns before the files have loaded. The flag is up at this point and falls
    // only after the events have run.
    EXPECT_TRUE(load.filesLoading());
    drainEvents();
    EXPECT_EQ(loadSide.fileLoads, 1);
    EXPECT_FALSE(load.filesLoading());
}

TEST_F(ProjectLoadTest, LoadWithoutAProjectEndsFilesLoadingAtOnce)
{
    // With no selected project there is nothing to load, so the flag must be down on return,
    // without any events being run.
    controller.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
    load.loadForProject();
    EXPECT_FALSE(load.filesLoading());
    EXPECT_EQ(loadSide.fileLoads, 0);
}

TEST_F(ProjectLoadTest, RunningRunWithItsFailedMessageInViewIsRetriedOnce)
{
    saveCheckpoint();
    loadSide.failedMessageId = QStringLiteral("m1");
    // Holds the first call at its probe of the run, so that the second one arrives while the first
    // is in flight. Both calls would otherwise run one after the other.
    loadSide.probeGate = SharedFuture<bool>();
    auto first = startTask(load.tryAutoResumeDurableCheckpoint(chat));
    auto second = startTask(load.tryAutoResumeDurableCheckpoint(chat));
    drainEvents();
    // The second call returns at once, while the first is still waiting. The single entry in
    // `retried` below shows that it did not queue up a retry of its own.
    EXPECT_TRUE(*second) << "a second call while the first runs does nothing";
    EXPECT_TRUE(load.isAutoResumeInFlight(chat));
    loadSide.probeGate->settle(true);
    drainEvents();
    ASSERT_TRUE(*first);
    EXPECT_EQ(loadSide.retried, QStringList{"m1"});
    EXPECT_TRUE(session().resumeFromDurableCheckpoint());
    EXPECT_EQ(loadSide.resumeLog, (QStringList{"auto_follow_live none", "auto_follow_live_ok none"}));
    EXPECT_FALSE(load.isAutoResumeInFlight(chat));
}

// Every case ends without a retry and without the resume mark, and is told apart by the one line
// it logs. For a send guard's refusal, that line carries the guard's own text.
TEST_F(ProjectLoadTest, ResumeWaitsWhenTheRunOrTheWorkspaceDoesNotAllowIt)
{
    struct Case {
        const char* name;
        AiCursorRunLifecycle lifecycle;
        std::optional<QString> failed;
        std::function<void(ProjectLoadTest&)> arrange;
        QString logged;
    };
    // "finished" must stay last. Each round begins by saving a checkpoint, so a case after it
    // would put one back, and the check behind the loop would fail.
    const QList<Case> cases = {
        {"recoverable", AiCursorRunLifecycle::recoverable, QStringLiteral("m1"), {},
         QStringLiteral("awaiting_resume_cta recoverable")},
        {"no failed message", AiCursorRunLifecycle::running, std::nullopt, {},
         QStringLiteral("awaiting_resume_cta running_no_failed_message")},
        {"view-only project", AiCursorRunLifecycle::running, QStringLiteral("m1"),
         [](ProjectLoadTest& t) { t.gate.mayEdit = false; },
         QStringLiteral("awaiting_resume_cta ") + AiPromptSendGuard::viewOnly},
        {"index busy", AiCursorRunLifecycle::running, QStringLiteral("m1"),
         [](ProjectLoadTest& t) { t.gate.indexReason = QStringLiteral("Codebase indexing is still 5%. Please wait."); },
         QStringLiteral("awaiting_resume_cta Codebase indexing is still 5%. Please wait.")},
        {"finished", AiCursorRunLifecycle::finished, QStringLiteral("m1"), {}, QStringLiteral("cleared_finished none")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveCheckpoint();
        // The cases share one fixture, so the gate and the log are reset each round. Otherwise the
        // view-only setting would also refuse the cases that follow it.
        gate.mayEdit = true;
        gate.indexReason.reset();
        loadSide.resumeLog.clear();
        loadSide.lifecycle = c.lifecycle;
        loadSide.failedMessageId = c.failed;
        if (c.arrange)
            c.arrange(*this);
        runTask(load.tryAutoResumeDurableCheckpoint(chat));
        EXPECT_EQ(loadSide.resumeLog, QStringList{c.logged});
        EXPECT_TRUE(loadSide.retried.isEmpty());
        // findTurn is asked first, so the session is consulted only when the chat has a turn at
        // all.
        EXPECT_FALSE(piecesOf(controller).turns().findTurn(chat) && session().resumeFromDurableCheckpoint());
    }
    EXPECT_FALSE(AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), chat)) << "a finished run's checkpoint is cleared";
}

TEST_F(ProjectLoadTest, FailedRetryClearsTheResumeMark)
{
    saveCheckpoint();
    loadSide.failedMessageId = QStringLiteral("m1");
    // The retry gets as far as being started and then reports an error, which is passed on in the
    // log line. The mark must not outlive the failed retry.
    loadSide.retryError = QStringLiteral("no balance");
    runTask(load.tryAutoResumeDurableCheckpoint(chat));
    EXPECT_FALSE(session().resumeFromDurableCheckpoint());
    EXPECT_EQ(loadSide.resumeLog.last(), QStringLiteral("auto_follow_live_failed no balance"));
}

TEST_F(ProjectLoadTest, PanelFlagsFollowTheRestoreAndTheTurn)
{
    EXPECT_TRUE(load.isSelectedChatRestorePending()) << "selected, stored, nothing shown yet";
    MessageModel shown;
    shown.uid = QStringLiteral("m");
    shown.chatId = chat;
    // One message in view is enough to end the pending state.
    piecesOf(controller).chats().setMessages({shown});
    EXPECT_FALSE(load.isSelectedChatRestorePending());

    // An open turn that does not stream counts as finishing: its completer still keeps it busy.
    // Once it streams again, the same turn is running and no longer finishing.
    session().openAgentTurn();
    EXPECT_TRUE(load.isSelectedChatTurnFinishing()) << "busy while no longer streaming";
    session().setStreaming(true);
    EXPECT_FALSE(load.isSelectedChatTurnFinishing());
}
