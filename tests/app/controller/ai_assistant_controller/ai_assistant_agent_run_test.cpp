/*
 * Drives AiAssistantAgentRun against a fake transport and a clock that the tests advance by hand.
 * A test starts a send as a task, plays events into the leg the run has opened, ends or fails that
 * leg, and drains the event queue before it looks at the finished flag, the turn and the stored
 * checkpoint. Legs are numbered in the order they were opened: leg 0 is the first stream of a
 * send, and leg 1 is the follow after a break. Tests that loop over rows reuse one fixture, so
 * they clear the legs and renew the turn before each send.
 */
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"

#include "controller/app_controllers/app_controllers.h"
#include "app/controller/ai_assistant_controller/assistant_chat_fixture.h"

#include "support/ai/fake_agent_run_transport.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Checkpoints = AiCursorDurableCheckpointHelper;

namespace {

// The run treats this message as a transport break that may be followed again; "permission denied"
// in a later test is the counterexample.
const QString resetByPeer = QStringLiteral("UNAVAILABLE: Connection reset by peer");

// The event that teaches the run its id. Without it a broken stream cannot be followed, and no
// checkpoint is kept.
CursorStreamEvent runEvent(const QString& runId, int seq)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::run;
    event.runId = runId;
    event.seq = seq;
    return event;
}

CursorStreamEvent text(const QString& body, int seq)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = QStringLiteral("assistant");
    event.text = body;
    event.seq = seq;
    return event;
}

// Only input and output are set, the other three counts stay zero. So usage(3, 100, 10) is
// expected to arrive in billing as {100, 10, 0}.
CursorStreamEvent usage(int seq, qint64 input, qint64 output)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = QStringLiteral("usage");
    event.usage = AiCursorUsage{input, output, 0, 0, 0};
    event.seq = seq;
    return event;
}

// The call id ties a "running" event to its later "completed" one, which is how the watchdog test
// opens and closes a tool call.
CursorStreamEvent toolCall(const QString& callId, const QString& status, int seq)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = QStringLiteral("tool_call");
    event.toolName = QStringLiteral("read");
    event.toolStatus = status;
    event.callId = callId;
    event.seq = seq;
    return event;
}

// Without a status the event counts as a good end; a status such as "Cancelled" turns it into a
// failure.
CursorStreamEvent done(int seq, const std::optional<QString>& status = std::nullopt)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::done;
    event.runStatus = status;
    event.seq = seq;
    return event;
}

CursorStreamEvent runError(const QString& message, int seq)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::error;
    event.message = message;
    event.seq = seq;
    return event;
}

// The client's report of a failure it could not absorb: an error without a number.
CursorStreamEvent clientError(const QString& message)
{
    // runError always sets a number, so it is removed again: zero would still be a sequence
    // number.
    CursorStreamEvent event = runError(message, 0);
    event.seq.reset();
    return event;
}

// Chat "c" in a web project; the run under test uses the fake sidecar.
class AgentRun : public AssistantChatFixture {
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs, so that the type is in place for what the base prepares.
        typeId = QStringLiteral("web_premium");
        AssistantChatFixture::SetUp();
        AiActiveTurnSession& turn = session();
        turn.setActiveTurn(true);
        AiActiveTurnSession::Testing(turn).billing().runToken = QStringLiteral("token");
    }

    // Returns a flag that turns true when the send completes. The test keeps it and goes on
    // feeding events while the send is still waiting on its stream.
    std::shared_ptr<bool> start()
    {
        return startTask(run.runCursorAgentSend(chat, {}, QStringLiteral("task"), QStringLiteral("model-1"), QStringLiteral("p"),
                                                QStringLiteral("/work/p"), std::nullopt));
    }
    // Gives null for a leg that was not opened, so ASSERT_TRUE(leg(1)) fails the test instead of
    // reading past the end of the list.
    std::shared_ptr<FakeAgentRunTransport::Leg> leg(int index) const
    {
        return index < transport.legs.size() ? transport.legs.at(index) : nullptr;
    }
    static std::optional<AiCursorDurableCheckpoint> storedCheckpoint() { return Checkpoints::load(appContainer().read(localKeyValueStore), chat); }
    // Prepares a turn that has something to resume: a checkpoint in the store and the flag that
    // asks the next send to use it. Delayed writes are dropped so that none lands later on top of
    // what the test has set up.
    void storeCheckpoint(qint64 afterSeq, const QString& runId)
    {
        Checkpoints::save(appContainer().read(localKeyValueStore), afterSeq, QString("agent-1"), chat, "p", runId);
        Checkpoints::Testing::discardPendingWrites();
        session().setResumeFromDurableCheckpoint(true);
    }
    static CursorRunLifecycleProbe probe(AiCursorRunLifecycle lifecycle)
    {
        CursorRunLifecycleProbe answer;
        answer.lifecycle = lifecycle;
        return answer;
    }

    // Declared before the run, which holds on to it: members are built in this order and destroyed
    // in reverse, so the transport outlives the run.
    FakeAgentRunTransport transport;
    AiAssistantAgentRun run{controller, piecesOf(controller).turns(), events, display, transport};
};

} // namespace

TEST_F(AgentRun, AFreshSendFollowsItsStreamToTheEnd)
{
    const auto finished = start();
    // The first leg is open as soon as start() returns, with no need to drain events.
    ASSERT_TRUE(leg(0));
    const auto& request = leg(0)->request;
    EXPECT_TRUE(leg(0)->fresh);
    EXPECT_FALSE(request.force);
    EXPECT_EQ(request.runToken, "token");
    EXPECT_EQ(request.mode, "agent");
    EXPECT_FALSE(request.agents.isEmpty()) << "agent mode sends the subagent definitions";
    EXPECT_EQ(request.projectFolder, "/work/p");

    // Two kinds of repeat are mixed here. The second "lo" has the same number 4 and is skipped,
    // giving "Hello" and not "Hellolo". The second usage has a new number, 5, but belongs to the
    // same run, so the total stays 100 and 10 instead of doubling.
    leg(0)->deliver({runEvent("r1", 1), text("Hel", 2), usage(3, 100, 10), text("lo", 4), text("lo", 4), usage(5, 100, 10)});
    EXPECT_EQ(session().currentStreamText(), "Hello") << "a repeated sequence number is applied once";
    EXPECT_EQ(session().billing().pendingLegVertexUsage, (AiVertexUsage{100, 10, 0})) << "a run's usage is merged once";
    // The run id is the key that stops the same usage from being billed again.
    EXPECT_TRUE(session().billing().billedVertexUsageKeys.contains("r1"));
    ASSERT_TRUE(storedCheckpoint());
    // Events up to 5 have been applied, but the store still holds 1 from the first write. The
    // later positions wait for the delayed write, which the one-second step below lets through.
    EXPECT_EQ(storedCheckpoint()->afterSeq, 1) << "written at once, then coalesced";
    clock.advance(1s);
    EXPECT_EQ(storedCheckpoint()->afterSeq, 5);
    EXPECT_EQ(storedCheckpoint()->runId, "r1");

    leg(0)->deliver({done(6)});
    // Drained before the check, so that a run that wrongly completed on the done event would show
    // up here.
    drainEvents();
    EXPECT_FALSE(*finished) << "a done event does not end the run; the end of its stream does";
    leg(0)->finish();
    drainEvents();
    ASSERT_TRUE(*finished);
    EXPECT_FALSE(session().composerError());
    EXPECT_FALSE(storedCheckpoint()) << "a run that ends well removes its checkpoint";
    EXPECT_EQ(clock.activeTimers(), 0) << "the watchdog and the run cap are stopped";
}

TEST_F(AgentRun, AStreamThatEndsWithoutDoneOrErrorFails)
{
    const auto finished = start();
    // The stream closes cleanly after some text but with no terminal event, which must not pass
    // for a finished answer.
    leg(0)->deliver({runEvent("r1", 1), text("partial", 2)});
    leg(0)->finish();
    drainEvents();
    ASSERT_TRUE(*finished);
    EXPECT_EQ(session().composerErrorCode(), "stream_ended_without_result");
    EXPECT_TRUE(session().composerError());
    EXPECT_EQ(session().currentStreamText(), "partial");
    EXPECT_TRUE(storedCheckpoint()) << "a failed run keeps its checkpoint for a retry";
}

TEST_F(AgentRun, ATransientBreakWhileTheRunGoesOnIsFollowedAgain)
{
    using L = AiCursorRunLifecycle;
    // Crosses what the sidecar says about the run with the two ways a break can show up. A
    // finished run is followed as well, since events may remain that the broken stream did not
    // deliver.
    struct Row {
        L lifecycle;
        bool thrown; // the break as a thrown failure, else as the client's error event
    };
    for (const Row row : {Row{L::running, true}, Row{L::running, false}, Row{L::recoverable, false}, Row{L::finished, true}}) {
        // Joins both fields into one number for the failure trace; the last digit is 1 for a
        // thrown break and 0 for an error event.
        SCOPED_TRACE(int(row.lifecycle) * 10 + row.thrown);
        transport.legs.clear();
        // Ends the previous row's turn so that its text and error do not leak into this one. The
        // active flag and the token then have to be set again before the send.
        piecesOf(controller).turns().completeAgentTurn(chat);
        session().setActiveTurn(true);
        AiActiveTurnSession::Testing(session()).billing().runToken = QStringLiteral("token");
        transport.probes.insert("r1", probe(row.lifecycle));
        // The log holds event 3, which leg 0 does not deliver. The run can only learn "two " from
        // the log, and that is why the follow starts after 3 and not after 2.
        transport.runLog = {runEvent("r1", 1), text("one ", 2), text("two ", 3)};
        const auto finished = start();
        leg(0)->deliver({runEvent("r1", 1), text("one ", 2)});
        if (row.thrown) {
            leg(0)->fail(resetByPeer);
        } else {
            leg(0)->deliver({clientError(resetByPeer)});
            // The error event alone does not close the stream, so the leg is finished as well; a
            // thrown failure does both at once.
            leg(0)->finish();
        }
        drainEvents();
        EXPECT_FALSE(*finished) << "the run is not settled while the sidecar goes on with it";
        ASSERT_TRUE(leg(1));
        EXPECT_FALSE(leg(1)->fresh);
        EXPECT_EQ(leg(1)->runId, "r1");
        EXPECT_EQ(leg(1)->afterSeq, 3) << "followed from the last event, after the run log's catch-up";
        EXPECT_EQ(session().currentStreamText(), "one two ");

        // Event 3 comes again although the log has already supplied it. It is skipped by its
        // number, so the text ends as "one two three".
        leg(1)->deliver({text("two ", 3), text("three", 4), done(5)});
        leg(1)->finish();
        drainEvents();
        ASSERT_TRUE(*finished);
        EXPECT_EQ(session().currentStreamText(), "one two three");
        EXPECT_FALSE(session().composerError());
        EXPECT_FALSE(storedCheckpoint());
    }
}

TEST_F(AgentRun, ABreakThatCannotBeFollowedFails)
{
    struct Row {
        const char* why;
        QString failure;
        std::optional<AiCursorRunLifecycle> lifecycle; // none: no run id was learned
        // How many legs break one after the other. The last row needs the first leg plus each
        // follow that is allowed without progress.
        int breaks;
    };
    const Row rows[] = {
        {"the probe cannot reach the sidecar", resetByPeer, AiCursorRunLifecycle::unknown, 1},
        {"no run id to follow", resetByPeer, std::nullopt, 1},
        {"not a transport break", QStringLiteral("permission denied"), AiCursorRunLifecycle::running, 1},
        {"breaks in a row without a new event", resetByPeer, AiCursorRunLifecycle::running, 1 + AiAssistantAgentRun::maxResumesWithoutProgress},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        transport.legs.clear();
        piecesOf(controller).turns().completeAgentTurn(chat);
        session().setActiveTurn(true);
        AiActiveTurnSession::Testing(session()).billing().runToken = QStringLiteral("token");
        // The row without a run id still registers an answer for "r1", but its run never receives
        // that id.
        transport.probes.insert("r1", probe(row.lifecycle.value_or(AiCursorRunLifecycle::unknown)));
        const auto finished = start();
        if (row.lifecycle)
            leg(0)->deliver({runEvent("r1", 1)});
        // Delivered on leg 0 only. The later legs fail without a new event, so their breaks count
        // as being in a row.
        leg(0)->deliver({text("so far", 2)});
        for (int i = 0; i < row.breaks; ++i) {
            ASSERT_TRUE(leg(i));
            leg(i)->fail(row.failure);
            drainEvents();
        }
        ASSERT_TRUE(*finished);
        // No further leg may be opened after the last break; for the single-break rows this means
        // no follow at all.
        EXPECT_EQ(transport.legs.size(), row.breaks);
        EXPECT_EQ(session().composerErrorCode(), row.failure);
        EXPECT_EQ(session().currentStreamText(), "so far") << "the text so far stays";
        // The row without a run id expects no checkpoint even though the row before it kept one,
        // so an old checkpoint must not survive into the new run.
        EXPECT_EQ(storedCheckpoint().has_value(), row.lifecycle.has_value()) << "kept for a retry";
    }
}

TEST_F(AgentRun, AResumeFollowsTheStoredRunOrStartsAfresh)
{
    using L = AiCursorRunLifecycle;
    struct Row {
        L lifecycle;
        bool follows;
        bool force;
        bool checkpointAfter;
    };
    // A run that goes on, or whose state is unknown, is followed and keeps its checkpoint. The
    // other two start afresh and lose it, and only the recoverable one forces a new agent. That
    // row has to stay last: its mark on the chat is what the loop after this one uses up.
    const Row rows[] = {
        {L::running, true, false, true},
        {L::unknown, true, false, true},
        {L::finished, false, false, false},
        {L::recoverable, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.lifecycle));
        transport.legs.clear();
        piecesOf(controller).turns().completeAgentTurn(chat);
        session().setActiveTurn(true);
        storeCheckpoint(42, "r1");
        transport.probes.insert("r1", probe(row.lifecycle));
        const auto finished = start();
        ASSERT_TRUE(leg(0));
        // The flag is good for one send, so a later send does not try to resume again.
        EXPECT_FALSE(session().resumeFromDurableCheckpoint());
        EXPECT_EQ(!leg(0)->fresh, row.follows);
        if (row.follows) {
            // The follow continues from the stored position, with 42 as the last event already
            // seen.
            EXPECT_EQ(leg(0)->afterSeq, 42);
            EXPECT_EQ(leg(0)->runId, "r1");
            EXPECT_EQ(session().display().cachedStreamingStatusLabel, QStringLiteral("Resuming…"));
        } else {
            EXPECT_EQ(leg(0)->request.force, row.force);
        }
        // Checked while the leg is still open, because a run that ends well removes its checkpoint
        // in any case.
        EXPECT_EQ(Checkpoints::load(appContainer().read(localKeyValueStore), chat).has_value(), row.checkpointAfter);
        EXPECT_EQ(run.forceFreshAgentChatIds().contains(chat), row.force) << "a dead run forces the next send too";
        // Numbered just past the stored 42, so a followed run does not skip it as already seen.
        leg(0)->deliver({done(43)});
        leg(0)->finish();
        drainEvents();
        EXPECT_TRUE(*finished);
    }

    // After the dead run: the next send forces a fresh agent, the one after it not.
    for (const bool force : {true, false}) {
        transport.legs.clear();
        const auto finished = start();
        // The first pass uses up the mark left by the recoverable row, and the second shows that
        // it does not stick.
        EXPECT_EQ(leg(0)->request.force, force);
        leg(0)->deliver({done(1)});
        leg(0)->finish();
        drainEvents();
        EXPECT_TRUE(*finished);
    }

    // A checkpoint older than six hours is dropped: a fresh send, no probe.
    transport.legs.clear();
    transport.probedRunIds.clear();
    storeCheckpoint(7, "r-old");
    // The checkpoint was stored just before, so it is now one second past the limit.
    clock.advance(6h + 1s);
    const auto finished = start();
    EXPECT_TRUE(leg(0)->fresh);
    // The age alone decides, before the sidecar is asked anything.
    EXPECT_TRUE(transport.probedRunIds.isEmpty());
    leg(0)->deliver({done(1)});
    leg(0)->finish();
    drainEvents();
    EXPECT_TRUE(*finished);
}

TEST_F(AgentRun, TheWatchdogWarnsCatchesUpOnceAndEndsASilentRun)
{
    const auto finished = start();
    // Leaves 2 as the last number seen, which is the position the log is later read from.
    leg(0)->deliver({runEvent("r1", 1), text("a", 2)});
    transport.runLog = {text("b", 3)};
    // The warning is due after 288 s of silence, so one second less must show nothing.
    clock.advance(287s);
    EXPECT_NE(session().display().cachedStreamingStatusLabel, QStringLiteral("Still working…"));
    clock.advance(1s);
    EXPECT_EQ(session().display().cachedStreamingStatusLabel, QStringLiteral("Still working…"));
    EXPECT_EQ(transport.logReadsAfter, QList<int>{2});
    EXPECT_EQ(session().currentStreamText(), "ab") << "the run log's events were applied, and count as activity";

    // Warned again after the caught-up event; the log is not read again.
    clock.advance(288s);
    // Event 3 from the log restarted the count at 288 s. The second warning therefore falls at 576
    // s on the test's clock, and it does not read the log again.
    EXPECT_EQ(transport.logReadsAfter.size(), 1);
    EXPECT_FALSE(*finished);
    // 288 s to the warning plus 192 s makes the 480 s limit, counted from the caught-up event and
    // not from the start, so the run ends at 768 s. One second earlier it must still be going.
    clock.advance(192s - 1s);
    EXPECT_FALSE(*finished);
    clock.advance(1s);
    ASSERT_TRUE(*finished) << "480 s after the last activity";
    EXPECT_EQ(session().composerErrorCode(), "agent_stream_idle_timed_out");
    EXPECT_EQ(session().composerError(), "The assistant went quiet for too long. Tap Retry to continue in this chat.");
    EXPECT_NE(session().display().cachedStreamingStatusLabel, QStringLiteral("Still working…"));
    // The checkpoint is kept, yet the next fresh send is also told to force a new agent.
    EXPECT_TRUE(run.forceFreshAgentChatIds().contains(chat));
    // Giving up has three effects on the transport: the stream is cancelled, the run is cancelled
    // at the sidecar by its id, and the transport is recycled with the error code as the cause.
    EXPECT_TRUE(leg(0)->subscription->isCancelled());
    EXPECT_EQ(transport.cancelledRunIds, QStringList{"r1"});
    EXPECT_EQ(transport.recycleCauses, QStringList{"agent_stream_idle_timed_out"});
    EXPECT_TRUE(storedCheckpoint()) << "an idle run keeps its checkpoint";

    // The stream's late end completes nothing a second time.
    transport.endCancelled();
    drainEvents();
    EXPECT_EQ(session().composerErrorCode(), "agent_stream_idle_timed_out");
}

TEST_F(AgentRun, ARunningToolCallHoldsTheWatchdogAndTheRunCapStillHolds)
{
    const auto finished = start();
    leg(0)->deliver({runEvent("r1", 1), toolCall("t1", "running", 2)});
    // 1200 s of silence, far beyond the 480 s limit, to show that an open tool call suspends both
    // the warning and the timeout.
    clock.advance(20min);
    EXPECT_FALSE(*finished) << "neither warned nor timed out while the tool call runs";
    EXPECT_NE(session().display().cachedStreamingStatusLabel, QStringLiteral("Still working…"));
    // The completed call counts as activity, so the 480 s start here: 479 s pass quietly and one
    // more ends the run.
    leg(0)->deliver({toolCall("t1", "completed", 3)});
    clock.advance(479s);
    EXPECT_FALSE(*finished);
    clock.advance(1s);
    ASSERT_TRUE(*finished);
    EXPECT_EQ(session().composerErrorCode(), "agent_stream_idle_timed_out");

    // A stream with an event every 100 s is still stopped at 5400 s.
    transport.endCancelled();
    transport.legs.clear();
    // Cleared so that the check at the end sees only the cause from the second run.
    transport.recycleCauses.clear();
    piecesOf(controller).turns().completeAgentTurn(chat);
    session().setActiveTurn(true);
    AiActiveTurnSession::Testing(session()).billing().runToken = QStringLiteral("token");
    const auto capped = start();
    leg(0)->deliver({runEvent("r2", 1)});
    // 53 steps of 100 s reach 5300 s. Each text comes well before the 288 s warning, so the
    // watchdog stays quiet and only the cap can end this run.
    for (int i = 0; i < 53; ++i) {
        clock.advance(100s);
        leg(0)->deliver({text(".", 2 + i)});
    }
    EXPECT_FALSE(*capped);
    // The last step reaches 5400 s, where the cap ends the run however lively the stream is.
    clock.advance(100s);
    ASSERT_TRUE(*capped);
    EXPECT_EQ(session().composerErrorCode(), "agent_run_timed_out");
    EXPECT_EQ(session().composerError(), "This turn took too long and was stopped. Tap Retry, or try a smaller request in this chat.");
    EXPECT_EQ(transport.recycleCauses, QStringList{"agent_run_timed_out"});
    // Lets the cancelled stream end before the fixture is taken down.
    transport.endCancelled();
}

TEST_F(AgentRun, AStoppedTurnSettlesWithoutFailure)
{
    const auto finished = start();
    leg(0)->deliver({runEvent("r1", 1), text("a", 2)});
    // The stop is marked before the stream is cancelled, so that when the stream ends the run can
    // tell a user's stop from a failure.
    piecesOf(controller).turns().markUserAbortedTurn(chat);
    auto cancelling = session().cancelStreamSubscription();
    runTask(std::move(cancelling));
    transport.endCancelled();
    drainEvents();
    ASSERT_TRUE(*finished);
    EXPECT_FALSE(session().composerError());
    // Unlike a failed run, a stopped one leaves nothing to retry from.
    EXPECT_FALSE(storedCheckpoint());
    piecesOf(controller).turns().clearUserAbortedTurn(chat);
}

TEST_F(AgentRun, FailedDoneAndErrorEventsFailTheRun)
{
    struct Row {
        CursorStreamEvent terminal;
        QString code;
    };
    // The status is trimmed before it goes into the code, so " Cancelled " gives "agent_run_failed
    // (Cancelled)". An error event's message becomes the code as it stands. That error carries a
    // number, so it is the run's own and not the client's report of a broken stream.
    const Row rows[] = {
        {done(3, QString(" Cancelled ")), QStringLiteral("agent_run_failed (Cancelled)")},
        {runError(QStringLiteral("agent crashed"), 3), QStringLiteral("agent crashed")},
    };
    for (const Row& row : rows) {
        transport.legs.clear();
        piecesOf(controller).turns().completeAgentTurn(chat);
        session().setActiveTurn(true);
        AiActiveTurnSession::Testing(session()).billing().runToken = QStringLiteral("token");
        const auto finished = start();
        // Each terminal event has number 3, following on from 1 and 2, so it is not skipped as a
        // repeat.
        leg(0)->deliver({runEvent("r1", 1), text("x", 2), row.terminal});
        leg(0)->finish();
        drainEvents();
        ASSERT_TRUE(*finished);
        EXPECT_EQ(session().composerErrorCode(), row.code);
        EXPECT_TRUE(storedCheckpoint());
    }
    // The status counts as a failure in capitals too, while "finished" does not.
    EXPECT_TRUE(AiAssistantAgentRun::cursorRunFailed(done(1, QString("EXPIRED"))));
    EXPECT_FALSE(AiAssistantAgentRun::cursorRunFailed(done(1, QString("finished"))));
    // Neither of the failures above may leave a tool-budget resume waiting.
    EXPECT_FALSE(run.hasPendingToolBudgetResume());
}
