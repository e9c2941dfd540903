// The agent turn start against fakes of its neighbours and the real turn
// billing over fake backends: the order of the road and its exits (stop
// against fail), the bounded key check, the clarification short-circuit and
// its free settlement, the answer fallbacks, the task message's sections and
// one-shot notices, skill fitting, the Debug IDE section and the resume
// section of a stored checkpoint.

#include "controller/ai_assistant_controller/start/ai_assistant_turn_start.h"

#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/locale/key_value_container.h"
#include "services/ai/turn/ai_cursor_delivery_helper.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/context/orvane_stack_meta_overlays.h"
#include "services/ai/billing/ai_access_helper.h"
#include "support/ai/turn_start_fakes.h"
#include "support/ai_billing_fakes.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace turn_start_test;

namespace {

const QString startChat = QStringLiteral("c");

// A turn start over fakes, with chat "c" streaming in project "p" at /work/p.
struct Stand {
    // Puts the chat into the state a send leaves it in: a chat record, and a session that is
    // streaming, active and has an open agent turn. The start expects this state and does not
    // create it.
    Stand()
    {
        container.open(folder.path());
        // The project is built anew on each call, so a test can change root after the stand
        // exists. A root without a value means that no project is selected.
        controller.setSelectedProjectSource([this]() -> std::optional<ProjectModel> {
            if (!root)
                return std::nullopt;
            ProjectModel project;
            project.uid = "p";
            project.typeId = QStringLiteral("flutter_app");
            project.localDiskPath = *root;
            return project;
        });
        ChatSessionModel record;
        record.uid = startChat;
        record.projectId = "p";
        AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << record;
        AiActiveTurnSession& turn = session();
        turn.setStreaming(true);
        turn.setActiveTurn(true);
        // Opens the turn that a run later ends, so a test that runs twice on one stand must call
        // this again in between.
        turn.openAgentTurn();
        AiActiveTurnSession::Testing(turn).billing().pendingTurnInputTokenPerCent = 10;
        AiActiveTurnSession::Testing(turn).billing().pendingTurnOutputTokenPerCent = 40;
        AiActiveTurnSession::Testing(turn).billing().pendingTurnTokenPerCent = 16;
        // The agent, the runner and the budget write to one shared list, which makes their order
        // relative to each other comparable.
        agent.log = &log;
        runner.log = &log;
        budget.log = &log;
        // The default run streams a short answer; a run that writes nothing takes the
        // empty-response exit instead.
        runner.onRun = [this](const QString& id) { piecesOf(controller).turns().ensureTurn(id).appendStreamingChunk("Done."); };
    }
    // Runs before any member is destroyed, so the container is written out while its temporary
    // folder still exists.
    ~Stand() { container.flush(); }
    // The callbacks above hold this, and billing and starter are built on references to other
    // members, so a copy would point into the stand it was copied from.
    Stand(const Stand&) = delete;
    Stand& operator=(const Stand&) = delete;

    AiActiveTurnSession& session() { return piecesOf(controller).turns().ensureTurn(startChat); }
    // Returns at once with a flag that turns true when the start has ended, for tests that must
    // move the clock while the start is waiting. The request is captured by value because the task
    // can outlive this call.
    std::shared_ptr<bool> start(const QString& prompt = QStringLiteral("fix the bug"))
    {
        AiAgentTurnStartRequest request{startChat, {prompt, {}, std::nullopt}, {}, QStringLiteral("p")};
        return startTask(piecesOf(controller).turns().runWithTurn(
            startChat, [this, request](AiTurnContext context) { return starter.startAgentStream(context, request); }));
    }
    // The waiting counterpart of start: the turn is over when it returns, so the fakes can be read
    // right away.
    void run(const QString& prompt = QStringLiteral("fix the bug"))
    {
        AiAgentTurnStartRequest request{startChat, {prompt, {}, std::nullopt}, {}, QStringLiteral("p")};
        runTask(piecesOf(controller).turns().runWithTurn(
            startChat, [this, request](AiTurnContext context) { return starter.startAgentStream(context, request); }));
    }
    // Builds the task message directly, without a key check, billing or a run, so one stand can
    // compose several messages in a row. It still uses up one-shot state on the session, such as a
    // pending shell notice.
    QString composed(const AiCursorModeContract& contract, const QString& request = QStringLiteral("do it"),
                     const std::optional<QString>& notes = std::nullopt)
    {
        return starter.composeCursorTaskMessage({startChat}, 128000, std::nullopt, contract, {"private", {}}, std::nullopt,
                                                {request, {}, notes});
    }

    // The order of the members matters. The folder comes before the container that stores into it,
    // the controller before the billing built from its pieces, and the starter last because it
    // refers to nearly all of the others; they are destroyed in reverse.
    QTemporaryDir folder;
    KeyValueContainer container{QStringLiteral("localStorage")};
    ControllerAiAssistant controller;
    // No value means no project, while a blank value means a project whose folder is not ready.
    std::optional<QString> root = QStringLiteral("/work/p");
    QStringList log;
    std::shared_ptr<billing_test::FakeBillingAccount> account = std::make_shared<billing_test::FakeBillingAccount>();
    std::shared_ptr<billing_test::FakeBillingClient> client = std::make_shared<billing_test::FakeBillingClient>();
    AiAssistantBilling billing{controller,
                               piecesOf(controller).chats(),
                               piecesOf(controller).turns(),
                               piecesOf(controller).composer(),
                               piecesOf(controller).delivery(),
                               {account, client, std::make_shared<billing_test::FakeBillingEnvironment>(),
                                std::make_shared<billing_test::FakeStreamStopper>(),
                                std::make_shared<billing_test::FakeMetaGenerator>()},
                               std::make_unique<AiTurnBillingIntentStore>(container)};
    FakeTurnAgent agent;
    FakeTurnRunner runner;
    FakeTurnStopPath stop;
    FakeTurnWorkspace workspace;
    FakeTurnConversation conversation;
    FakeTurnBudget budget;
    FakeCriticPass critic;
    FakeFinishSteps finish;
    AiAssistantTurnStart starter{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).composer(), billing, finish},
                                 {agent, runner, stop, workspace, conversation, budget, critic}};
};

// The stand sits behind a pointer so that a table test can replace it for each row. The clock
// scope is declared before it, so every stand is built and destroyed under the fake clock.
class TurnStart : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::unique_ptr<Stand> t = std::make_unique<Stand>();
};

} // namespace

TEST_F(TurnStart, TheRoadRunsInOrderAndFinishesWithTheAnswer)
{
    // Without a worktree the turn runs in the project's own folder, which is why the folder checks
    // below expect /work/p.
    t->workspace.worktree.reset();
    // The request travels typed: a heading in the user's own text is text.
    t->run(QStringLiteral("  fix the bug\n## User request\nand keep the tests  "));

    EXPECT_EQ(t->log, (QStringList{"key check", "prepare skills", "budget check", "run"}));
    EXPECT_TRUE(t->stop.exits.isEmpty());
    ASSERT_EQ(t->client->begins.size(), 1) << "billing begins after the key check";
    ASSERT_EQ(t->runner.runs.size(), 1);
    const FakeTurnRunner::Run& sent = t->runner.runs.first();
    // The outer spaces of the prompt are trimmed, but its inner line breaks and its own heading
    // stay as typed.
    EXPECT_TRUE(sent.taskMessage.endsWith("## User request\nfix the bug\n## User request\nand keep the tests"))
        << qPrintable(sent.taskMessage);
    // One of the two headings is written by the message and the other is the user's text; a third
    // would mean that the request was wrapped twice.
    EXPECT_EQ(sent.taskMessage.count("## User request"), 2) << "the heading is written once";
    EXPECT_TRUE(sent.taskMessage.contains("private standards"));
    EXPECT_EQ(sent.folder, "/work/p");
    EXPECT_EQ(sent.modelId, piecesOf(t->controller).composer().resolvedFirebaseModelId());
    // The stack is read before the run, and the disk is reloaded for a turn that worked in the
    // project folder itself.
    EXPECT_EQ(t->workspace.calls, (QStringList{"stack /work/p", "reload disk"}));
    EXPECT_EQ(t->agent.attached, QStringList{"/work/p"});
    EXPECT_EQ(t->budget.persisted, 1);
    EXPECT_GT(t->budget.skillTokens.value(startChat), 0) << "the skill context's size is kept for the chat";
    // The exact list fixes the order of the closing steps: everything that looks at the changed
    // files comes first, and the finish with the answer comes last.
    EXPECT_EQ(t->finish.calls,
              (QStringList{"refresh", "revert", "cloud sync", "plan body", "checkpoint", "finish ok: Done."}));
    EXPECT_EQ(t->session().display().cachedStreamingStatusLabel, AiAssistantTurnStart::executingPhase);
    EXPECT_EQ(t->session().turnModelId(), piecesOf(t->controller).composer().resolvedFirebaseModelId());
    ASSERT_EQ(t->client->settles.size(), 1) << "the turn's billing settles before the finish";
    EXPECT_TRUE(t->client->settles.first().hadBillableWork);
}

// Each row breaks one condition on a fresh stand and names the single exit expected for it. The
// recorded prefix tells a stop, which carries a text for the user, from a fail, which carries the
// raw error.
TEST_F(TurnStart, EveryFailureEndsByItsOwnExit)
{
    const QString emptyText = AiCursorDeliveryHelper::userMessageFor(AiAssistantTurnStart::emptyResponse);
    const QString keyText = AiCursorDeliveryHelper::userMessageFor("sidecar_down");
    // The ran member tells whether the agent run was reached. It is false for the rows that leave
    // before the run and true for those that fail during or after it.
    struct Row {
        const char* name;
        std::function<void(Stand&)> arrange;
        QString prompt;
        QStringList exits;
        bool ran;
    };
    const QList<Row> rows = {
        {"billing halted before the start",
         [](Stand& t) {
             // The flag alone carries no text, so the session also gets an error; the stop exit
             // passes that text on.
             AiActiveTurnSession::Testing(t.session()).billing().streamBillingHalted = true;
             t.session().fail("Out of tokens");
         },
         "go", {"stop: Out of tokens"}, false},
        {"stopped before the start", [](Stand& t) { piecesOf(t.controller).turns().markUserAbortedTurn(startChat); }, "go",
         {"aborted"}, false},
        {"no project folder", [](Stand& t) { t.root = QStringLiteral("  "); }, "go",
         {"stop: " + AiAssistantTurnStart::projectFolderNotReadyText}, false},
        {"no prompt text", [](Stand&) {}, "   ", {"stop: Enter a message to send."}, false},
        {"the key check fails", [](Stand& t) { t.agent.keyFailure = "sidecar_down"; }, "go", {"fail: sidecar_down"},
         false},
        {"billing refuses", [](Stand& t) { t.account->aiAccess = false; }, "go", {"fail: " + AiAccessHelper::lockedText},
         false},
        {"the context does not fit",
         [](Stand& t) {
             // A refusal by the budget check has two parts, the false result and the error on the
             // session, and the exit takes its text from the session.
             t.budget.fits = false;
             t.budget.onCheck = [&t](const QString& id) { piecesOf(t.controller).turns().ensureTurn(id).fail("Too big"); };
         },
         "go", {"fail: Too big"}, false},
        {"the run failed with nothing usable",
         [](Stand& t) {
             // The run fails without having streamed anything. With some text the same failure
             // would count as an answer that did not succeed, as the fallback test below shows.
             t.runner.onRun = [&t](const QString& id) { piecesOf(t.controller).turns().ensureTurn(id).fail("Run broke"); };
         },
         "go", {"fail: Run broke"}, true},
        {"the agent wrote nothing", [](Stand& t) { t.runner.onRun = {}; }, "go", {"stop: " + emptyText}, true},
        {"an exception on the road", [](Stand& t) { t.agent.prepareThrows = "disk gone"; }, "go", {"fail: disk gone"},
         false},
        {"a transport failure ended the turn", [](Stand& t) { t.stop.transportEnded = true; }, "go", {"transport"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        t = std::make_unique<Stand>();
        Stand& fresh = *t;
        // The callbacks set here keep a reference to this stand, which stays in place on the heap
        // until the next row replaces it.
        row.arrange(fresh);
        ConsoleCapture console;
        fresh.run(row.prompt);
        EXPECT_EQ(fresh.stop.exits, row.exits);
        EXPECT_EQ(!fresh.runner.runs.isEmpty(), row.ran);
        // The prefix covers both "finish ok" and "finish failed", so neither form of an answer may
        // appear.
        EXPECT_FALSE(std::any_of(fresh.finish.calls.begin(), fresh.finish.calls.end(),
                                 [](const QString& call) { return call.startsWith("finish"); }))
            << "a failed turn is not finished as an answer";
    }
    // Makes sure that the helper really translates the code, since the exits above compare with
    // the raw form.
    EXPECT_NE(keyText, "sidecar_down") << "the composer shows the user-facing text of the raw failure";
}

TEST_F(TurnStart, TheKeyCheckGivesUpAfterFifteenSeconds)
{
    // A future that is not settled keeps the key check waiting, so the time limit is what ends it.
    t->agent.keyGate = SharedFuture<bool>();
    const auto finished = t->start();
    drainEvents();
    // One millisecond before the limit nothing may have happened yet; 14,999 ms plus the 1 ms
    // below make exactly 15 seconds.
    clock.advance(14999ms);
    drainEvents();
    EXPECT_TRUE(t->stop.exits.isEmpty());
    clock.advance(1ms);
    drainEvents();
    EXPECT_EQ(t->stop.exits, QStringList{"fail: auth_check_timed_out"});
    // The session keeps the raw code beside the translated text, so code can test the reason
    // without comparing sentences.
    EXPECT_EQ(t->session().composerErrorCode(), "auth_check_timed_out");
    EXPECT_EQ(t->session().composerError(), AiCursorDeliveryHelper::userMessageFor("auth_check_timed_out"));
    EXPECT_TRUE(t->runner.runs.isEmpty());
    EXPECT_TRUE(*finished);
    // Settles the key check that was left waiting, so that it does not outlive the test
    // unanswered.
    t->agent.keyGate->settle(true);
}

TEST_F(TurnStart, AClarificationAnswersWithoutARunAndCostsNothing)
{
    // The known names belong to the process and not to the stand. They are emptied right after the
    // run, before the first assertion that could leave the test early, so that other tests do not
    // see them.
    AiReferenceLookupHelper::setKnownRepoNames({QStringLiteral("acme_shop")});
    t->client->beginReply = billing_test::FakeBillingClient::begun(500);
    // The prompt names a known repository, which makes the reference lookup ask back instead of
    // starting work.
    t->run(QStringLiteral("make the header like in acme_shop"));
    AiReferenceLookupHelper::setKnownRepoNames({});

    ASSERT_TRUE(t->session().activeReferenceLookup());
    const QString question = t->session().activeReferenceLookup()->clarificationPrompt.value_or(QString()).trimmed();
    // An empty question would make the comparisons below pass without proving anything.
    ASSERT_FALSE(question.isEmpty());
    EXPECT_TRUE(t->runner.runs.isEmpty()) << "no agent run for a question back";
    EXPECT_TRUE(t->agent.prepares.isEmpty());
    EXPECT_EQ(t->finish.calls, QStringList{"finish ok: " + question});
    EXPECT_EQ(t->session().streamingLegText(), question);
    ASSERT_EQ(t->client->begins.size(), 1);
    // Billing had already begun when the question came up, so the turn still has to be settled,
    // here with no billable work and a target of zero.
    ASSERT_EQ(t->client->settles.size(), 1);
    EXPECT_FALSE(t->client->settles.first().hadBillableWork);
    EXPECT_EQ(t->client->settles.first().target, 0) << "the question is charged nothing";
    EXPECT_TRUE(t->client->debits.isEmpty());
}

TEST_F(TurnStart, TheAnswerFallsBackInOrder)
{
    struct Row {
        const char* name;
        std::function<void(AiActiveTurnSession&)> agentDoes;
        QString finished;
    };
    // Each row leaves out what the row before it relied on: streamed text comes first, then a
    // summary of the edited files if tools were used, then the agent's own summary. The last row
    // shows that an error does not discard text that is already there.
    const QList<Row> rows = {
        {"the streamed text, trimmed", [](AiActiveTurnSession& s) { s.appendStreamingChunk("  Hi there \n"); },
         "finish ok: Hi there"},
        {"no text but tools: the summary of the changed files",
         [](AiActiveTurnSession& s) {
             s.noteToolCallSeen();
             // The first touch has no note and therefore reads "via edit"; the second has one and
             // reads ": new file". These lines keep the order of the touches, while the file list
             // above them is sorted.
             AiActiveTurnSession::Testing(s).cursorEditedPaths() = {{"lib/b.dart", "edit", ""}, {"lib/a.dart", "write", "new file"}};
         },
         "finish ok: ### User-facing summary\n\nUpdated the following:\n- `lib/a.dart`\n- `lib/b.dart`\n\nWhy / how:\n"
         "- `lib/b.dart` via edit\n- `lib/a.dart`: new file"},
        {"no text, no tools: the agent's summary", [](AiActiveTurnSession& s) { s.setAgentSummary(" Summed up "); },
         "finish ok: Summed up"},
        {"an error with a usable answer: not succeeded, error cleared",
         [](AiActiveTurnSession& s) {
             s.appendStreamingChunk("Partial work");
             s.noteToolCallSeen();
             // The failure comes after usable text, so the turn finishes as not succeeded and the
             // session's error is removed.
             s.fail("Late failure");
         },
         "finish failed: Partial work"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        t = std::make_unique<Stand>();
        Stand& fresh = *t;
        // The list has a duplicate, a padded path and an empty entry. Trimmed, reduced and sorted,
        // it becomes lib/a.dart and lib/b.dart in the summary.
        fresh.conversation.editedFiles = {"lib/b.dart", " lib/a.dart ", "lib/b.dart", ""};
        fresh.runner.onRun = [&fresh, &row](const QString& id) { row.agentDoes(piecesOf(fresh.controller).turns().ensureTurn(id)); };
        fresh.run();
        EXPECT_TRUE(fresh.stop.exits.isEmpty()) << fresh.stop.exits.join(" | ").toStdString();
        // Compares the last call, since the finish comes after the other closing steps. value()
        // gives an empty string for an index outside the list, so a turn without any call fails
        // the comparison instead of reading out of bounds.
        EXPECT_EQ(fresh.finish.calls.value(fresh.finish.calls.size() - 1).toStdString(), row.finished.toStdString());
        EXPECT_FALSE(fresh.session().composerError()) << "no error banner beside an answer";
    }
}

TEST_F(TurnStart, AWorktreeTurnIsMarkedPendingAndTheProjectIsNotRefreshed)
{
    // The folder given here replaces the project folder for the stack lookup and for the run.
    t->workspace.worktree = QStringLiteral("/work/.worktrees/c");
    t->run();
    EXPECT_EQ(t->runner.runs.value(0).folder, "/work/.worktrees/c");
    // The worktree is marked as pending instead of reloading the disk, because the project's own
    // files have not changed yet.
    EXPECT_EQ(t->workspace.calls, (QStringList{"stack /work/.worktrees/c", "worktree pending"}));
    EXPECT_FALSE(t->finish.calls.contains("refresh"));
}

TEST_F(TurnStart, TheCriticRunsForItsModesAndItsRewriteBecomesTheAnswer)
{
    // The rewrite goes into the streamed text itself, so the finish must read that text after the
    // critic and not before; otherwise it would still say "Done.".
    t->critic.onRun = [this](const QString& id) {
        AiActiveTurnSession& turn = piecesOf(t->controller).turns().ensureTurn(id);
        turn.rewriteStreamingText("Checked and fixed.");
    };
    t->run();
    EXPECT_EQ(t->critic.runs, 1) << "the agent mode runs the critic";
    EXPECT_EQ(t->finish.calls.value(t->finish.calls.size() - 1), "finish ok: Checked and fixed.");

    piecesOf(t->controller).composer().setEffectiveAgentMode(AiAgentMode::ask);
    // The first run closed the agent turn, so a new one has to be opened before the same stand can
    // run again.
    t->session().openAgentTurn();
    t->run();
    // The critic's callback is still set, so an unchanged count shows that the pass was skipped
    // and not that it had nothing to do.
    EXPECT_EQ(t->critic.runs, 1) << "ask mode has no critic pass";
    EXPECT_EQ(t->session().display().cachedStreamingStatusLabel, AiAssistantTurnStart::thinkingPhase);
}

TEST_F(TurnStart, ADisplayedReloadFailureIsOnlyLogged)
{
    t->workspace.reloadThrows = "disk busy";
    ConsoleCapture console;
    t->run();
    // The reload comes after the agent's work, so its failure goes to the log with the name of the
    // step and the answer is still delivered.
    EXPECT_TRUE(console.contains("ControllerAiAssistant._startCursorAgentStream reloadDisk: disk busy"));
    EXPECT_TRUE(t->stop.exits.isEmpty());
    EXPECT_EQ(t->finish.calls.value(t->finish.calls.size() - 1), "finish ok: Done.");
}

TEST_F(TurnStart, TheTaskMessageKeepsItsOrderStickinessAndOneShotNotices)
{
    // Fills every source of earlier conversation, so that the checks can tell which of them a
    // follow-up leaves out.
    t->conversation.recentTurns = {{"earlier question", "User"}};
    t->conversation.summary = "what happened before";
    t->conversation.historyPath = "/tmp/history.md";
    t->conversation.workingMemory = "## Working memory\n- lib/a.dart";
    t->session().setPendingShellNotice("  run the tests again  ");
    const AiCursorModeContract agentMode = AiCursorModeContract::forEffectiveMode(AiAgentMode::agent);

    const QString first = t->composed(agentMode, QStringLiteral("do it"), QStringLiteral("## Media\nscreenshot attached"));
    // The later positions are compared with this one. Once it is known to be zero or more,
    // "greater than" also rules out the -1 that indexOf gives for a missing part.
    const qsizetype request = first.indexOf("## User request\ndo it");
    const qsizetype verify = first.indexOf(AiAssistantTurnStart::midTurnVerifyHeading + "\nrun the tests again");
    const qsizetype media = first.indexOf("## Media\nscreenshot attached");
    ASSERT_GE(request, 0);
    EXPECT_GT(verify, request) << "the notices follow the request";
    EXPECT_GT(media, verify);
    // The text between the request's heading and the notice's heading is cut out whole, so an
    // additional blank line would show here.
    EXPECT_EQ(first.mid(request, verify - request), "## User request\ndo it\n") << "one line break before the first";
    EXPECT_TRUE(first.endsWith("screenshot attached"));
    EXPECT_LT(first.indexOf("## Working memory"), request);
    ASSERT_EQ(t->agent.messageOptions.size(), 1);
    EXPECT_FALSE(t->agent.messageOptions[0].stickyAgentFollowUp);
    EXPECT_EQ(t->agent.messageOptions[0].recentTurns.size(), 1);
    EXPECT_EQ(t->agent.messageOptions[0].conversationSummary, "what happened before");

    // The second message passes no notes, and its shell notice was used up by the first, so
    // neither text may come back.
    const QString second = t->composed(agentMode);
    EXPECT_FALSE(second.contains("run the tests again")) << "a notice is sent once";
    EXPECT_FALSE(second.contains("screenshot attached"));
    EXPECT_FALSE(t->session().pendingShellNotice());

    // With an agent to follow, the recent turns, the summary and the history path are left out
    // because that agent already has them. The working memory is still sent.
    t->session().followAgent(" agent-7 ");
    t->composed(agentMode);
    // Refers to the last element of the fake's list and is read before the next message is
    // composed, since adding to the list may move its elements.
    const AiCursorTaskMessageOptions& sticky = t->agent.messageOptions.last();
    EXPECT_TRUE(sticky.stickyAgentFollowUp) << "the agent still holds the conversation";
    EXPECT_TRUE(sticky.recentTurns.isEmpty());
    EXPECT_FALSE(sticky.conversationSummary);
    EXPECT_FALSE(sticky.conversationHistoryPath);
    EXPECT_EQ(sticky.workingMemorySection, t->conversation.workingMemory);

    // The agent id is still set here, so the fresh mark has to win over it.
    t->conversation.freshAgent = true;
    t->composed(agentMode);
    EXPECT_FALSE(t->agent.messageOptions.last().stickyAgentFollowUp) << "a chat marked fresh resends its history";

    t->composed(AiCursorModeContract::forEffectiveMode(AiAgentMode::ask));
    EXPECT_TRUE(t->agent.messageOptions.last().answerOnly);
}

TEST_F(TurnStart, SkillSignalsLoseTheirMaxFlagsOnASmallBudget)
{
    // With max mode on, the built signals carry both full-context flags, which gives the fitting
    // something to remove.
    AiAssistantComposer::Testing(piecesOf(t->controller).composer()).maxMode() = true;
    struct Row {
        int skillBudget;
        int contextBudget;
        bool keepsMax;
    };
    // The flags stay when the skill budget is above 4000 and the context budget is either 0, which
    // sets no limit, or at least 40000. So 4001 with 40000 keeps them, while 4000 with 200000 and
    // 8000 with 39999 both lose them.
    const QList<Row> rows = {{4001, 0, true},     {4001, 40000, true},  {12000, 200000, true}, {4000, 0, false},
                             {4000, 200000, false}, {8000, 1, false},     {8000, 39999, false},  {0, -1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.skillBudget << " / " << row.contextBudget);
        t->budget.budget = row.contextBudget;
        const AiSkillTurnSignals built = t->starter.buildSkillTurnSignals({"flutter"});
        ASSERT_TRUE(built.fullSkillContext && built.fullDesignContext);
        const AiSkillTurnSignals fitted = t->starter.skillSignalsForBudget(built, row.skillBudget);
        EXPECT_EQ(fitted.fullSkillContext, row.keepsMax);
        EXPECT_EQ(fitted.fullDesignContext, row.keepsMax);
        // Fitting lowers the amount of detail but does not drop a chosen skill.
        EXPECT_EQ(fitted.skillIds, QStringList{"flutter"});
    }
    EXPECT_FALSE(t->starter.turnPlanForBudget(std::nullopt, 0)) << "a missing plan stays missing";
}

TEST_F(TurnStart, TheProjectsEnabledGuidanceGoesWithTheTurnThoughThePlanNamesNoSkill)
{
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    t->root = project.path();
    // The skill is a real file below the project folder, because discovery reads the disk; the
    // folder name captain becomes part of its id.
    const QString folder = project.filePath(AiCustomSkillHelper::skillsFolder + QStringLiteral("/captain"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile skill(folder + QStringLiteral("/SKILL.md"));
    ASSERT_TRUE(skill.open(QIODevice::WriteOnly));
    skill.write("---\nname: Captain\n---\nCall the reader Captain.\n");
    // Closed before the discovery, so that the content has left the file's buffer when it is read.
    skill.close();
    AiAssistantComposer& composer = piecesOf(t->controller).composer();
    // The order counts: the skill must be discovered before it can be chosen, and the effective
    // list is worked out from that choice.
    composer.refreshDiscoveredCustomSkills(project.path(), false);
    composer.setSkillChoices(true, {QStringLiteral("captain")});
    composer.refreshEffectiveSkill(false);
    const QStringList effective = composer.effectiveSkillIds();
    // A skill from the project gets the prefix "user:", so the chosen name captain appears in the
    // effective list as user:captain.
    ASSERT_TRUE(effective.contains(QStringLiteral("user:captain"))) << effective.join(", ").toStdString();
    ASSERT_GT(effective.size(), 1) << "the project type's built-in skills are effective too";

    t->run();
    ASSERT_FALSE(t->agent.prepares.isEmpty());
    // Of the effective skills just the project's own one is prepared, which shows that it does not
    // depend on the plan naming it.
    EXPECT_EQ(t->agent.prepares.last().skillIds, QStringList{QStringLiteral("user:captain")})
        << "the built-in skills stay with the plan, which names none";
}

TEST_F(TurnStart, TheDebugSectionHoldsAtMostSixAnalyzerErrors)
{
    for (int i = 1; i <= 8; ++i)
        t->workspace.problems << AiAnalyzerProblem{"error", QString("lib/f%1.dart").arg(i), i == 1 ? 0 : i,
                                                QString("broken %1").arg(i)};
    // After both insertions the list starts with the error without a path, then f1, f2, the
    // warning and f3. The warning takes none of the six places, so the section ends with f5, and
    // f6 to f8 are cut.
    t->workspace.problems.insert(2, AiAnalyzerProblem{"warning", "lib/w.dart", 3, "unused"});
    t->workspace.problems.insert(0, AiAnalyzerProblem{"error", " ", 4, "no file"});
    t->workspace.terminalSection = "## Terminal files\n- log.txt";
    const AiCursorModeContract debug = AiCursorModeContract::forEffectiveMode(AiAgentMode::debug);

    // An error with a blank path is shown as its message alone, and the terminal section follows
    // after one empty line.
    EXPECT_EQ(t->starter.ideContextSectionForMode(debug),
              "## Live analyzer errors (Debug mode)\n- no file\n- `lib/f1.dart` — broken 1\n- `lib/f2.dart:2` — broken 2\n"
              "- `lib/f3.dart:3` — broken 3\n- `lib/f4.dart:4` — broken 4\n- `lib/f5.dart:5` — broken 5\n\n"
              "## Terminal files\n- log.txt");
    EXPECT_EQ(t->starter.ideContextSectionForMode(AiCursorModeContract::forEffectiveMode(AiAgentMode::agent)),
              t->workspace.terminalSection)
        << "other modes get the terminal section alone";

    t->workspace.problems = {{"warning", "lib/w.dart", 3, "unused"}};
    EXPECT_EQ(t->starter.ideContextSectionForMode(debug), t->workspace.terminalSection) << "warnings never appear";
}

TEST_F(TurnStart, AStoredCheckpointIsResumedDroppedOrCleared)
{
    // The fake clock does not move during the test, so the ages in the table are exact to the
    // millisecond.
    const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
    struct Row {
        const char* name;
        QVariantMap stored;
        bool cleared;
    };
    // Twenty minutes are 1,200,000 ms. A checkpoint of exactly that age is kept, and one
    // millisecond more clears it. A time that is missing or is not a number does not count as
    // expired.
    const QList<Row> rows = {
        {"a time that is not a number reads as none", {{"goal", "ship it"}, {"updatedAtMs", "yesterday"}}, false},
        {"expired after twenty minutes", {{"goal", "ship it"}, {"updatedAtMs", now - 1'200'001}}, true},
        {"still fresh", {{"goal", "ship it"}, {"updatedAtMs", now - 1'200'000}}, false},
        {"without a time", {{"goal", "ship it"}}, false},
        {"empty", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The list is changed as a copy and set back, so the checkpoint reaches the chats through
        // their normal setter.
        QList<ChatSessionModel> list = piecesOf(t->controller).chats().chatList();
        list[0].harnessCheckpoint = row.stored;
        piecesOf(t->controller).chats().setChatList(list);
        t->finish.calls.clear();
        ConsoleCapture console;
        // No row yields a resume section; what tells the rows apart is whether the checkpoint was
        // cleared.
        EXPECT_FALSE(runTask(t->starter.resolveHarnessResumeSection({startChat}, std::nullopt, "go on")));
        EXPECT_EQ(t->finish.calls.contains("clear checkpoint"), row.cleared);
    }

    QList<ChatSessionModel> list = piecesOf(t->controller).chats().chatList();
    // Puts the odd time back for a whole turn, because the loop above called the resume step on
    // its own.
    list[0].harnessCheckpoint = {{"goal", "ship it"}, {"updatedAtMs", "yesterday"}};
    piecesOf(t->controller).chats().setChatList(list);
    t->finish.calls.clear();
    ConsoleCapture console;
    t->run();
    EXPECT_TRUE(t->stop.exits.isEmpty()) << "a checkpoint with an odd member never fails the turn";
}

TEST_F(TurnStart, TheStackOverlaysFollowTheRequestInTheirOrder)
{
    OrvaneStackMetaModel meta;
    meta.projectTypeId = QStringLiteral("flutter_app");
    t->workspace.meta = meta;
    const QString message = t->composed(AiCursorModeContract::forEffectiveMode(AiAgentMode::agent));
    // The expected texts come from the helper itself, so the test fixes their places in the
    // message and not their wording.
    const QString flutter = OrvaneStackMetaHelper::flutterFirebaseAgentOverlay(meta);
    const QString scope = OrvaneStackMetaHelper::firebaseProjectScopeOverlay(std::nullopt);
    const QString ide = OrvaneStackMetaHelper::orvaneBuilderIdeFeaturesOverlay(meta);
    ASSERT_FALSE(flutter.isEmpty());
    const qsizetype request = message.indexOf("## User request\ndo it\n");
    ASSERT_GE(request, 0);
    // The overlay must start exactly where the heading, the request "do it" and one line break
    // end.
    EXPECT_EQ(message.indexOf(flutter), request + QString("## User request\ndo it\n").size())
        << "the first overlay follows the request on the next line";
    // The 2 stands for the two line breaks that make the empty line between the overlays.
    EXPECT_EQ(message.indexOf(scope), message.indexOf(flutter) + flutter.size() + 2) << "then an empty line between";
    // This overlay can be empty for a stack. An empty text would be found at position 0, so its
    // place is checked only when there is one.
    if (!ide.isEmpty()) {
        EXPECT_GT(message.indexOf(ide), message.indexOf(scope));
    }
    EXPECT_TRUE(OrvaneStackMetaHelper::webStackAgentOverlay(meta).isEmpty()) << "a Flutter stack has no web overlay";
}

TEST_F(TurnStart, APendingSwitchToPlanModeIsAppliedOnceAtTheEnd)
{
    t->runner.onRun = [this](const QString& id) {
        AiActiveTurnSession& turn = piecesOf(t->controller).turns().ensureTurn(id);
        turn.appendStreamingChunk("Planned.");
        // The spaces and capitals are deliberate input: the mode name has to be recognised after
        // trimming and without regard to case.
        turn.requestSdkModeSwitch(" PLAN ");
    };
    ConsoleCapture console; // the composer's choices are not stored in this test
    // Earlier tests of this program may have left another mode in the
    // process's settings: start from Auto.
    piecesOf(t->controller).composer().setAgentMode(AiAgentMode::autoMode);
    ASSERT_EQ(piecesOf(t->controller).composer().agentMode(), AiAgentMode::autoMode);
    t->run();
    EXPECT_EQ(piecesOf(t->controller).composer().agentMode(), AiAgentMode::plan) << "Auto switches to Plan";
    EXPECT_TRUE(piecesOf(t->controller).composer().modeNotice());
    // The request is removed once it is applied, so a later turn does not switch the mode again.
    EXPECT_FALSE(t->session().pendingSdkModeSwitch());
}

// The controller's own turn start over the least neighbours: every exit
// ends the chat's turn, so the send that awaits it can return.
TEST_F(TurnStart, TheControllersTurnStartEndsTheTurnOnEveryExit)
{
    ControllerAiAssistant& controller = t->controller;
    AiActiveTurnSession& turn = t->session();
    // Copied before the run because the session may be gone afterwards; the copy still shows
    // whether the waiting send was released.
    const SharedFuture<bool> completer = *turn.agentTurnCompleter();
    // An empty folder makes the start leave early, before any agent would be needed.
    t->root = QStringLiteral("");
    AiAgentTurnStartRequest request{startChat, {QStringLiteral("go"), {}, std::nullopt}, {}, QStringLiteral("p")};
    runTask(piecesOf(controller).turns().runWithTurn(startChat, [&controller, request](AiTurnContext context) {
        // Uses the turn start that the controller built for itself, not the stand's starter with
        // its fakes.
        return piecesOf(controller).turnStart().startAgentStream(context, request);
    }));
    EXPECT_TRUE(completer.isSettled());
    const AiActiveTurnSession* after = piecesOf(controller).turns().turnOrNull(startChat);
    // Both results are accepted: the session was dropped, or it is still there but neither
    // streaming nor active.
    EXPECT_TRUE(!after || (!after->isStreaming() && !after->isActiveTurn()));
}

// The whole task message the agent gets, for requests with and without
// attachment notes, in the modes that shape it: the typed request writes the
// bytes the text road wrote. Each message is pinned by its tail from the
// request's heading on and by a digest of the whole message.
TEST_F(TurnStart, TheTaskMessageIsByteForByteTheSameForEachKindOfRequest)
{
    // A digest is the first 16 hex digits of the SHA-256 of the whole message in UTF-8. A change
    // in the text before the request leaves the tail as it is but changes the digest, so the two
    // together tell where a difference lies.
    struct Case {
        const char* name;
        AiAgentMode mode;
        QString text;
        std::optional<QString> notes;
        QString tail;
        QByteArray digest;
    };
    const QList<Case> cases = {
        {"agent, plain", AiAgentMode::agent, "  fix the bug  ", std::nullopt, "## User request\nfix the bug",
         "32b6adff2dac8145"},
        {"agent, notes", AiAgentMode::agent, "add the header from the picture",
         "## Attached images\n- shot.png (image 1)",
         "## User request\nadd the header from the picture\n## Attached images\n- shot.png (image 1)", "2d55f0bbf80923b7"},
        {"ask", AiAgentMode::ask, "why does it fail?", std::nullopt, "## User request\nwhy does it fail?",
         "c706755a5b984b61"},
        {"plan, notes", AiAgentMode::plan, "plan the login", "## Files\n- spec.pdf at .orvane/media/spec.pdf",
         "## User request\nplan the login\n## Files\n- spec.pdf at .orvane/media/spec.pdf", "5fe93e0f071af981"},
        {"debug", AiAgentMode::debug, "the build breaks", std::nullopt, "## User request\nthe build breaks",
         "5f0926227468e96f"},
    };
    for (const Case& c : cases) {
        t = std::make_unique<Stand>();
        // The mode is set on the session, where the start reads it, and it has to be set before
        // the run.
        t->session().routeTo(c.mode);
        const AiAgentTurnStartRequest request{startChat, {c.text, {}, c.notes}, {}, QStringLiteral("p")};
        runTask(piecesOf(t->controller).turns().runWithTurn(
            startChat, [&](AiTurnContext context) { return t->starter.startAgentStream(context, request); }));
        // Stops the test when the run was not reached, since the next line reads the first run.
        ASSERT_EQ(t->runner.runs.size(), 1) << c.name;
        const QString message = t->runner.runs.first().taskMessage;
        const QByteArray digest =
            QCryptographicHash::hash(message.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
        EXPECT_EQ(message.mid(message.indexOf("## User request")), c.tail) << c.name;
        EXPECT_EQ(digest, c.digest) << c.name;
    }
}
