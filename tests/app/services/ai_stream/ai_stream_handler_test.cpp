/*
 * Feeds hand-built events to the stream handler and checks what the turn session holds afterwards:
 * the reply text, the work blocks, the status label, the run id and the last sequence number. The
 * session carries open fences, buffers and numbers from one event to the next, so the order of
 * events within a test is part of what it checks. The handler returns a text when a done or error
 * event ends the turn in failure, and nothing for a successful or replayed done. Sessions are
 * created anew for each test or table row, and the throttling test replaces the clock so that
 * elapsed time is exact.
 */
#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/turn/ai_stream_handler.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "infra/settings/app_paths.h"

#include "support/fake_clock.h"
#include "stream_events.h"

#include <gtest/gtest.h>

using namespace streamevents;

namespace {

// Drops the returned failure text, so a test that needs it calls applyEvent itself.
void applyAll(AiActiveTurnSession& turn, std::initializer_list<CursorStreamEvent> events)
{
    for (const CursorStreamEvent& event : events)
        AiStreamHandler::applyEvent(event, turn);
}

TEST(AiStreamHandlerTest, SequenceGuardDropsReplaysButKeepsTheRunId)
{
    AiActiveTurnSession turn(QStringLiteral("c"));
    // The last argument is the sequence number; these three raise it from 1 to 3.
    applyAll(turn, {run("r1", 1), message("assistant", "Hello", 2), message("assistant", " world", 3)});
    EXPECT_EQ(turn.lastOrvaneSeq(), 3);

    // A resumed stream repeats everything: the run id is taken, nothing else.
    applyAll(turn, {run("r2", 3), message("assistant", " world", 3), message("assistant", "Hello", 1)});
    // The run event has number 3, which is not above the last one, and is still taken. A resumed
    // stream may belong to a new run, and the session has to follow that one.
    EXPECT_EQ(turn.cursorRunId(), "r2");
    EXPECT_EQ(turn.currentStreamText(), "Hello world");
    EXPECT_EQ(turn.lastOrvaneSeq(), 3);

    // Unnumbered events always apply and never lower the number.
    applyAll(turn, {message("assistant", "!"), message("assistant", "?", 0), message("assistant", ".", 4)});
    EXPECT_EQ(turn.currentStreamText(), "Hello world!?.");
    EXPECT_EQ(turn.lastOrvaneSeq(), 4);

    // A replayed done neither closes the run nor reports anything.
    CursorStreamEvent replayedDone = done(QStringLiteral("error"));
    // 2 is below the last number 4, so the event is dropped before its error status is looked at.
    replayedDone.seq = 2;
    EXPECT_EQ(AiStreamHandler::applyEvent(replayedDone, turn), std::nullopt);
    EXPECT_EQ(turn.cursorRunId(), "r2");
}

TEST(AiStreamHandlerTest, ThinkingFenceOpensJoinsAndClosesWithItsDuration)
{
    AiActiveTurnSession turn;
    // The outer spaces go, and the pieces are joined with one space: "a", "b" and "c …" become one
    // line. The status event in between does not close the fence. The run of four backticks turns
    // into dots, since it would otherwise end the fence.
    CursorStreamEvent first = message("thinking", "  a  ");
    first.thinkingDurationMs = 1200;
    applyAll(turn, {first, message("thinking", "b"), message("status", "x"), message("thinking", "c ````x````"),
                    message("assistant", "Answer")});
    EXPECT_EQ(turn.currentStreamText(),
              "\n```orvane-thinking\na b c ···x···\nduration_ms: 1200```\nAnswer");
    EXPECT_FALSE(turn.workBlocks().thinkingFenceOpen);
    // Cleared on closing, so that a later thinking block does not inherit the 1200 ms.
    EXPECT_EQ(turn.workBlocks().thinkingDurationMs, std::nullopt);

    // Without a duration the closer follows the text directly; a tool call
    // closes it too, and an empty thinking text opens nothing.
    AiActiveTurnSession second;
    // The tool is unknown and writes no block of its own, yet it still closes the fence and is
    // recorded as a tool call.
    applyAll(second, {message("thinking", "   "), message("thinking", "plan"), toolCall("unknown_tool", "running")});
    EXPECT_EQ(second.currentStreamText(), "\n```orvane-thinking\nplan```\n");
    EXPECT_TRUE(second.sawToolCall());
}

TEST(AiStreamHandlerTest, LiveShellOutputIsBoundedAndThrottled)
{
    FakeClock clock;
    // Must be in place before the first event, because the throttle measures from the time of the
    // last rewrite.
    FakeClockScope scope(clock);
    AiActiveTurnSession turn;
    const QVariantMap args{{"command", "npm run build"}};
    AiStreamHandler::applyEvent(toolCall("Shell", "running", args, "c1"), turn);
    // The output events below name no call, so this id is what ties them to the running command.
    ASSERT_EQ(turn.workBlocks().liveShellCallId, "c1");
    const QString before = turn.currentStreamText();
    ASSERT_TRUE(before.contains("id: cursor:c1"));

    // One huge chunk: only the last 6000 characters stay; the first chunk of
    // the turn always refreshes the block.
    QString huge;
    for (int line = 0; line < 2000; ++line)
        huge += QStringLiteral("line %1\n").arg(line, 4, 10, QLatin1Char('0'));
    AiStreamHandler::applyEvent(message("shell_output_delta", huge), turn);
    // The buffer holds far more than the block shows: 600 lines here against the 30 checked below.
    EXPECT_EQ(turn.workBlocks().liveShellOutput.value("c1"), huge.right(AiStreamHandler::liveShellOutputLimit));
    const QString refreshed = turn.currentStreamText();
    EXPECT_TRUE(refreshed.contains("line 1999"));
    // The last 30 lines, the empty one after the final line break among them.
    EXPECT_FALSE(refreshed.contains("line 1970"));
    EXPECT_TRUE(refreshed.contains("line 1971"));

    // 100 ms later: buffered, not written; at 300 ms the block is rewritten once.
    clock.advance(std::chrono::milliseconds(100));
    // The chunk goes into the buffer while the text stays unchanged; it must not be lost, as the
    // next rewrite shows.
    AiStreamHandler::applyEvent(message("shell_output_delta", "tail A\n"), turn);
    EXPECT_EQ(turn.currentStreamText(), refreshed);
    // 100 ms plus 200 ms since the last rewrite reaches the interval, so this chunk brings out
    // both tails together.
    clock.advance(std::chrono::milliseconds(200));
    AiStreamHandler::applyEvent(message("shell_output_delta", "tail B\n"), turn);
    EXPECT_TRUE(turn.currentStreamText().contains("tail A"));
    EXPECT_TRUE(turn.currentStreamText().contains("tail B"));
    // The block is replaced in place and not appended again.
    EXPECT_EQ(turn.currentStreamText().count("id: cursor:c1"), 1);

    // Completion drops the live entries; later output for it is ignored.
    AiStreamHandler::applyEvent(toolCall("Shell", "completed", args, "c1", QVariantMap{{"stdout", "ok"}, {"exitCode", 0}}),
                         turn);
    // With the live id gone, an output event that arrives late has no command to go to.
    EXPECT_EQ(turn.workBlocks().liveShellCallId, std::nullopt);
    EXPECT_TRUE(turn.workBlocks().liveShellOutput.isEmpty());
    EXPECT_TRUE(turn.workBlocks().liveShellActivities.isEmpty());
    const QString finished = turn.currentStreamText();
    // Long enough for the throttle to let a rewrite through, so an unchanged text proves that the
    // late output was ignored and not merely delayed.
    clock.advance(std::chrono::seconds(1));
    AiStreamHandler::applyEvent(message("shell_output_delta", "late\n"), turn);
    EXPECT_EQ(turn.currentStreamText(), finished);
    EXPECT_EQ(finished.count("id: cursor:c1"), 1);
}

TEST(AiStreamHandlerTest, DoneAndErrorDecideTheFailureText)
{
    struct Row {
        CursorStreamEvent event;
        std::optional<QString> failure;
    };
    // A message turns even a completed run into a failure, and its trimmed text is what gets
    // reported.
    CursorStreamEvent withMessage = done(QStringLiteral("completed"));
    withMessage.message = QStringLiteral("  boom ");
    CursorStreamEvent withCode = done(QStringLiteral("completed"));
    // A code does the same; with no message present, the trimmed result text serves as the failure
    // text.
    withCode.code = QStringLiteral("E1");
    withCode.resultText = QStringLiteral(" partial ");
    CursorStreamEvent errorEvent;
    errorEvent.kind = CursorStreamEventKind::error;
    CursorStreamEvent errorWithMessage = errorEvent;
    errorWithMessage.message = QStringLiteral("HTTP 429");
    // The status is compared without regard to case or outer spaces, but reported in its own
    // spelling, so " Cancelled " gives "agent_run_failed (Cancelled)". A done without a status
    // counts as success.
    const Row rows[] = {
        {done(QStringLiteral(" Cancelled ")), QStringLiteral("agent_run_failed (Cancelled)")},
        {done(QStringLiteral("EXPIRED")), QStringLiteral("agent_run_failed (EXPIRED)")},
        {done(QStringLiteral("completed")), std::nullopt},
        {done(), std::nullopt},
        {withMessage, QStringLiteral("boom")},
        {withCode, QStringLiteral("partial")},
        {errorEvent, QStringLiteral("agent_run_failed")},
        {errorWithMessage, QStringLiteral("HTTP 429")},
    };
    for (const Row& row : rows) {
        AiActiveTurnSession turn;
        // Gives the session a run id first; otherwise the check below would pass without the event
        // having cleared anything. It is cleared after success and failure alike.
        turn.followRun(QStringLiteral("r"));
        EXPECT_EQ(AiStreamHandler::applyEvent(row.event, turn), row.failure) << row.failure.value_or("none").toStdString();
        EXPECT_EQ(turn.cursorRunId(), std::nullopt);
    }
}

TEST(AiStreamHandlerTest, DoneWritesTheResultOnlyIntoABlankReplyAndTheFinishLabel)
{
    AiActiveTurnSession blank;
    // The second argument is the duration in milliseconds: 12345 becomes "12.3s" with one decimal,
    // and 800 below becomes "0.8s".
    CursorStreamEvent finished = done(QStringLiteral("completed"), 12345);
    finished.resultText = QStringLiteral("  All set.  ");
    EXPECT_EQ(AiStreamHandler::applyEvent(finished, blank), std::nullopt);
    // The reply was blank, so the trimmed result text becomes the reply.
    EXPECT_EQ(blank.currentStreamText(), "All set.");
    EXPECT_EQ(blank.display().cachedStreamingStatusLabel, "Finished in 12.3s");

    AiActiveTurnSession written;
    applyAll(written, {message("assistant", "Mine"), done(QStringLiteral("completed"), 800)});
    EXPECT_EQ(written.currentStreamText(), "Mine");
    EXPECT_EQ(written.display().cachedStreamingStatusLabel, "Finished in 0.8s");

    AiActiveTurnSession zero;
    // A duration of 0 produces no finish label, so the label set here must still be showing
    // afterwards.
    zero.showStatus(QStringLiteral("Running: Read"));
    applyAll(zero, {done(QStringLiteral("completed"), 0)});
    EXPECT_EQ(zero.display().cachedStreamingStatusLabel, "Running: Read");
}

TEST(AiStreamHandlerTest, StatusLabels)
{
    struct Row {
        CursorStreamEvent event;
        std::optional<QString> label;
    };
    CursorStreamEvent status = message("status", " compiling ");
    // With both a status word and a text, the label joins them with a dash after trimming both.
    status.status = QStringLiteral(" busy ");
    CursorStreamEvent bareStatus = message("status");
    bareStatus.status = QStringLiteral("idle");
    CursorStreamEvent task = message("task");
    task.status = QStringLiteral("started");
    CursorStreamEvent system = message("system");
    system.tools = QStringList{"read", "write", "shell"};
    const Row rows[] = {
        {toolCall("TodoWrite", "completed", {}, {}, {}, QStringLiteral("x")), QStringLiteral("Done: TodoWrite")},
        {toolCall("task", "error", {}, {}, {}, QStringLiteral(" ")), QStringLiteral("Failed: Task")},
        {toolCall("run_task", "running", {}, {}, {}, QStringLiteral(" build it ")), QStringLiteral("Task: build it")},
        {toolCall("Read", " Completed ", {}, {}, {}, QStringLiteral(" a.dart ")), QStringLiteral("Done: Read · a.dart")},
        {toolCall("Read", "ERROR"), QStringLiteral("Failed: Read")},
        {toolCall("Read", "queued"), QStringLiteral("Running: Read")},
        {status, QStringLiteral("Status: busy — compiling")},
        {bareStatus, QStringLiteral("Status: idle")},
        {message("status", "no word"), std::nullopt},
        {message("transport", "  reconnecting "), QStringLiteral("reconnecting")},
        {task, QStringLiteral("Task: started")},
        {system, QStringLiteral("Tools: 3")},
    };
    for (const Row& row : rows) {
        // A new session for each row, so an expected missing label cannot be confused with one
        // left by the row before.
        AiActiveTurnSession turn;
        AiStreamHandler::applyEvent(row.event, turn);
        EXPECT_EQ(turn.display().cachedStreamingStatusLabel, row.label) << row.label.value_or("none").toStdString();
    }
}

TEST(AiStreamHandlerTest, ToolCallsBecomeWorkBlocks)
{
    AiActiveTurnSession turn;
    turn.setTurnModelLabel(QStringLiteral("Model X"));
    const QVariantMap readArgs{{"path", "lib/main.dart"}};
    const QVariantList todos{QVariantMap{{"content", "Read main"}, {"status", "completed"}},
                             QVariantMap{{"content", "Edit theme"}, {"status", "in_progress"}}};
    // The running and completed events of e1 must give one explore line, and those of t1 one task
    // entry. The written path has outer spaces, which must be gone in the block and in the edited
    // paths, or the same file could get two cards.
    applyAll(turn, {
                       toolCall("read", "running", readArgs, "e1"),
                       toolCall("read", "completed", readArgs, "e1"),
                       toolCall("TodoWrite", "completed", QVariantMap{{"todos", todos}}),
                       toolCall("Write", "completed", QVariantMap{{"path", " lib/a.dart "}, {"contents", "x\ny"}}),
                       toolCall("Edit", "completed",
                                QVariantMap{{"path", "lib/b.dart"}, {"old_string", "one"}, {"new_string", "two"}}),
                       toolCall("task", "running", QVariantMap{{"description", "Audit"}}, "t1"),
                       toolCall("task", "completed", QVariantMap{{"description", "Audit"}}, "t1"),
                   });
    const QString text = turn.currentStreamText();
    EXPECT_EQ(turn.workBlocks().exploreLines, QStringList{"explore: lib/main.dart"});
    EXPECT_EQ(text.count("<!-- orvane-cursor-explore -->"), 1);
    EXPECT_EQ(text.count("<!-- orvane-cursor-todos -->"), 1);
    EXPECT_TRUE(text.contains("done: Read main"));
    EXPECT_TRUE(text.contains("active: Edit theme"));
    EXPECT_EQ(text.count("```orvane-file path=\"lib/a.dart\""), 1);
    EXPECT_EQ(text.count("<!-- orvane-cursor-tasks -->"), 1);
    // Both task events carry the id t1, so the second updates the first entry.
    EXPECT_EQ(turn.workBlocks().taskFenceOrder.size(), 1);
    EXPECT_TRUE(turn.workBlocks().taskFences.value(turn.workBlocks().taskFenceOrder.first()).contains("Audit"));
    EXPECT_TRUE(turn.editedPaths().contains("lib/a.dart"));

    // A second to-do update replaces the block instead of adding one.
    AiStreamHandler::applyEvent(
        toolCall("TodoWrite", "completed",
                 QVariantMap{{"todos", QVariantList{QVariantMap{{"content", "Edit theme"}, {"status", "completed"}}}}}),
        turn);
    EXPECT_EQ(turn.currentStreamText().count("<!-- orvane-cursor-todos -->"), 1);
    EXPECT_TRUE(turn.currentStreamText().contains("done: Edit theme"));
    // The new list replaces the old one as a whole, so an item it no longer contains disappears.
    EXPECT_FALSE(turn.currentStreamText().contains("done: Read main"));
}

// An edit the agent's host refused (Ask mode) or that failed changed no file:
// the reply neither counts it nor shows a card for it, and a file's earlier
// edit in the same turn keeps its card.
TEST(AiStreamHandlerTest, FailedOrRefusedEditsAreNoFileChanges)
{
    const QVariantMap refusedArgs{{"path", "lib/main.dart"}, {"oldText", "a"}, {"newText", "b"}};
    const QVariantMap refusal{
        {"error", "edit is not available in ask mode: this turn may only read files and ask the user, not change "
                  "the project. Describe the change instead."}};
    // Parses the reply text the way a display is built from it, so the file count below is checked
    // against what the text really contains, not against the session's own records.
    const auto displayOf = [](const AiActiveTurnSession& turn) {
        AiChatDisplayHelper::ParseOptions options;
        options.processLogOnly = true;
        return AiChatDisplayHelper::parse(turn.currentStreamText(), options);
    };

    // Both status words must be treated as a failed edit.
    for (const QString& failure : {QStringLiteral("error"), QStringLiteral("failed")}) {
        AiActiveTurnSession turn;
        // The call is announced as running first, so the failure also has to leave nothing behind
        // from that earlier event.
        applyAll(turn, {
                           toolCall("edit", "running", refusedArgs, "c1"),
                           toolCall("edit", failure, refusedArgs, "c1", refusal),
                       });
        EXPECT_FALSE(turn.currentStreamText().contains("orvane-file")) << failure.toStdString();
        // The record of edited paths must agree with the text, or the file would still count as
        // changed.
        EXPECT_FALSE(turn.editedPaths().contains("lib/main.dart"));
        const ParsedAiChatDisplay display = displayOf(turn);
        EXPECT_EQ(display.fileChangeCount, 0);
        EXPECT_FALSE(display.hasFileChanges);
        EXPECT_FALSE(display.processLogCollapseSummary().contains("file change"));
    }

    // A write that went through, then a refused edit of the same file and of
    // another: the write's card stays as it was, the other file gets none.
    AiActiveTurnSession turn;
    // This write completes and is the one change that may remain at the end.
    const QVariantMap writeArgs{{"path", "lib/a.dart"}, {"contents", "one\ntwo\n"}};
    const QVariantMap laterEdit{{"path", "lib/a.dart"}, {"oldText", "one"}, {"newText", "uno"}};
    applyAll(turn, {
                       toolCall("write", "running", writeArgs, "w1"),
                       toolCall("write", "completed", writeArgs, "w1", QVariantMap{{"path", "lib/a.dart"}}),
                   });
    const QString afterWrite = turn.currentStreamText();
    // Both edits are running before either fails, and e1 fails first although e2 started last. The
    // results must therefore be matched by call id, not by the most recent call.
    applyAll(turn, {
                       toolCall("edit", "running", laterEdit, "e1"),
                       toolCall("edit", "running", refusedArgs, "e2"),
                       toolCall("edit", "error", laterEdit, "e1", refusal),
                       toolCall("edit", "error", refusedArgs, "e2", refusal),
                   });
    // Blank space at the ends may differ, so both sides are trimmed; the card itself must be
    // identical to the one after the write.
    EXPECT_EQ(turn.currentStreamText().trimmed().toStdString(), afterWrite.trimmed().toStdString());
    const ParsedAiChatDisplay display = displayOf(turn);
    // Counts lib/a.dart from the write; the refused edit of lib/main.dart adds nothing.
    EXPECT_EQ(display.fileChangeCount, 1);
    EXPECT_EQ(display.processLogCollapseSummary(), QStringLiteral("1 file change"));
}

TEST(AiStreamHandlerTest, CapturesPlanBodiesAndModeSwitches)
{
    AiActiveTurnSession turn;
    // An empty plan argument falls back to content, which is trimmed to "Step 1". The mode
    // "Planning" is normalised to "plan". ReadFile has arguments with matching names but is
    // neither a plan nor a mode tool, so it must not overwrite the two captured values.
    applyAll(turn, {toolCall("create_plan", "completed", QVariantMap{{"plan", ""}, {"content", " Step 1 "}}),
                    toolCall("SwitchMode", "completed", QVariantMap{{"targetModeId", "Planning"}}),
                    toolCall("ReadFile", "completed", QVariantMap{{"plan", "no"}, {"mode", "agent"}})});
    EXPECT_EQ(turn.capturedPlanBody(), "Step 1");
    EXPECT_EQ(turn.pendingSdkModeSwitch(), "plan");
}

TEST(AiStreamHandlerTest, TokensAndSummary)
{
    AiActiveTurnSession turn;
    CursorStreamEvent tokens = message("token_delta");
    tokens.tokens = 5;
    CursorStreamEvent negative = tokens;
    negative.tokens = -3;
    // The two counts of 5 add up to 10; taking in the -3 would give 7. The blank summary does not
    // erase the earlier one.
    applyAll(turn, {tokens, negative, tokens, message("summary", "  did it  "), message("summary", "   "),
                    message("usage", "x"), message("user", "y")});
    EXPECT_EQ(turn.streamedTokenCount(), 10);
    EXPECT_EQ(turn.agentSummaryText(), "did it");
    // Tokens, summaries, usage and user events are kept apart from the reply and add no text to
    // it.
    EXPECT_TRUE(turn.currentStreamText().isEmpty());
}

} // namespace

// A turn without a model fails with a code; the assistant says plainly what to
// set and where, and other failures keep their own text.
TEST(AiStreamHandlerTest, ARunWithoutAModelNamesTheSettingsAndTheirFile)
{
    // Built from the same configuration folder that the application uses, so the expected path
    // fits the machine the test runs on.
    const QString settingsFile = AppPaths::configDir() + QStringLiteral("/settings.json");
    struct Row {
        QString code;
        QString message;
        bool notConfigured;
    };
    // The second code has outer spaces, which must not keep it from being recognised. The third
    // also concerns the endpoint but means that it answered with an error, so the advice about
    // settings does not apply.
    const QList<Row> rows{
        {QStringLiteral("model_endpoint_missing"), QStringLiteral("No AI model is configured: set modelEndpointBaseUrl"), true},
        {QStringLiteral(" model_missing "), QStringLiteral("no model"), true},
        {QStringLiteral("model_endpoint_error"), QStringLiteral("model endpoint answered 500"), false},
    };
    for (const Row& row : rows) {
        AiActiveTurnSession turn(QStringLiteral("c"));
        CursorStreamEvent failed = done(QStringLiteral("error"));
        failed.code = row.code;
        failed.message = row.message;
        const std::optional<QString> text = AiStreamHandler::applyEvent(failed, turn);
        // Asserted because the text is dereferenced below.
        ASSERT_TRUE(text) << qPrintable(row.code);
        if (!row.notConfigured) {
            // For other codes the event's own message is passed on unchanged.
            EXPECT_EQ(*text, row.message);
            continue;
        }
        // The second row's message is just "no model", so this beginning shows that the text is
        // composed from the code and not copied from the event.
        EXPECT_TRUE(text->startsWith(QStringLiteral("No AI model is configured"))) << qPrintable(*text);
        // The text must name the settings, the environment variable and the full path of the file;
        // the failing part is printed if one is absent.
        for (const QString& part : {QStringLiteral("modelEndpointBaseUrl"), QStringLiteral("modelName"), QStringLiteral("modelApiKey"),
                                    QStringLiteral("ORVANE_MODEL_ENDPOINT_BASE_URL"), settingsFile})
            EXPECT_TRUE(text->contains(part)) << qPrintable(part);
    }
}
