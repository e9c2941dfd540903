/*
 * Feeds hand-built stream events to `applyCursorStreamEvent` for the fixture's chat and reads back
 * what they left on the session: shell counts and notices, billed usage, running calls, edited
 * paths and file baselines. The small builders fill in just the fields a case depends on, and
 * `apply` sends the result through the same entry point as the events of the other cases. Nothing
 * is reset between the steps of a test, so a later expectation builds on the counts and sums of
 * the earlier ones, and moving a step changes the numbers after it.
 */
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"

#include "app/controller/ai_assistant_controller/assistant_chat_fixture.h"

#include "remote/cursor/cursor_stream_event.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "support/assistant_pieces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Without a `result` the event carries an invalid QVariant, which is how a running call, or a
// finished one with no known exit code, is expressed. A finished call passes a map with
// `exitCode`.
CursorStreamEvent shell(const QString& callId, const QString& command, const QString& status,
                        const QVariant& result = {})
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = QStringLiteral("tool_call");
    event.toolName = QStringLiteral("shell");
    event.toolStatus = status;
    event.callId = callId;
    event.args = QVariantMap{{"command", command}};
    event.result = result;
    return event;
}

// Only the input count varies. The second figure is fixed at 5, so the merged total also tells how
// many reports were added: 10 there means two.
CursorStreamEvent usageReport(const std::optional<QString>& runId, qint64 input)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = QStringLiteral("usage");
    event.runId = runId;
    event.usage = AiCursorUsage{input, 5, 0, 0, 0};
    return event;
}

class StreamEvents : public AssistantChatFixture {
protected:
    void apply(const CursorStreamEvent& event) { events.applyCursorStreamEvent(chat, event, "p"); }
    // Reads the notice without taking it, so repeated checks see the same text. A missing notice
    // and an empty one both come back as an empty string; a test that needs a fresh start calls
    // `takePendingShellNotice` itself.
    QString notice() { return session().pendingShellNotice().value_or(QString()); }
};

// Compared as a whole, so a change of wording or punctuation in the notice has to be made here
// too.
const QString buildNotice = QStringLiteral(
    "Repeated build/analyze commands detected — prefer dart analyze and fix reported issues instead of more shell loops.");

} // namespace

TEST_F(StreamEvents, RepeatedShellCallsLeaveANoticeForTheAgent)
{
    // Each call reported running, then completed, counts once.
    for (int i = 1; i <= 2; ++i) {
        apply(shell(QString("b%1").arg(i), "flutter build apk", "running"));
        // The second event has the call id of the first, which ties the two together. Two loops
        // send four events, yet the count below is 2.
        apply(shell(QString("b%1").arg(i), "flutter build apk", "completed", QVariantMap{{"exitCode", 0}}));
    }
    EXPECT_EQ(session().shellThrashCount(), 2);
    EXPECT_TRUE(notice().isEmpty());
    // The running event alone is enough to count a call, so the agent is told at the start of the
    // third build and not after it has finished.
    apply(shell("b3", "flutter build apk", "running"));
    EXPECT_EQ(notice(), buildNotice) << "the third build call";
    apply(shell("b4", "flutter build apk", "running"));
    EXPECT_EQ(notice(), buildNotice + "\n" + buildNotice) << "every further call appends it again";

    // Sixteen counted calls in all, no class at its thrash count: too many.
    session().takePendingShellNotice();
    // Each command names another script, so no single command repeats. Taking the notice above did
    // not reset the count: 4 builds plus these 11 make 15, and `o-last` is the sixteenth.
    for (int i = 0; i < 11; ++i)
        apply(shell(QString("o%1").arg(i), QString("python3 tool%1.py").arg(i), "running"));
    EXPECT_EQ(session().shellThrashCount(), 15);
    EXPECT_TRUE(notice().isEmpty()) << "fifteen is not too many";
    session().takePendingShellNotice();
    apply(shell("o-last", "python3 last.py", "running"));
    EXPECT_TRUE(notice().startsWith("Lots of shell commands this turn — prefer editing files and dart analyze"));

    // Explore commands and aborted turns do not count.
    const qint64 before = session().shellThrashCount();
    apply(shell("x1", "ls -la", "running"));
    EXPECT_EQ(session().shellThrashCount(), before);
    piecesOf(controller).turns().markUserAbortedTurn(chat);
    // With the settlement pending, an aborted turn still accepts events, as the stopped-turn test
    // below shows. The unchanged count therefore comes from the shell counting itself and not from
    // the event being turned away at the door.
    session().setBillingSettlementPending(true);
    apply(shell("x2", "python3 more.py", "running"));
    EXPECT_EQ(session().shellThrashCount(), before);
}

TEST_F(StreamEvents, AWebProjectHearsOfFinishedCommands)
{
    // Has to be set before the first event, so that every command in this test is handled as one
    // of a web project.
    typeId = QStringLiteral("web_premium");
    apply(shell("n1", "npm run lint", "completed")); // exit code unknown
    EXPECT_TRUE(notice().isEmpty());
    CursorStreamEvent second = shell("n2", "npm run lint", "completed", QVariantMap{{"exitCode", 0}});
    // The same event goes in twice with one seq. If both passes counted, the finished notice would
    // already stand after `n2`, and the check before `n3` would fail.
    second.seq = 7;
    apply(second);
    apply(second); // met again after a catch-up: applied once
    EXPECT_TRUE(notice().isEmpty()) << "once is not yet a notice";
    apply(shell("n3", "npm run lint", "completed", QVariantMap{{"exitCode", 0}}));
    EXPECT_EQ(notice(), "Shell command finished (exit code 0): `npm run lint`. Do not poll the terminal or rerun it — call "
                        "the **orvane_verify** custom tool (not an MCP) / web check.");
    // The lint notice has not been taken, yet the text now begins with the install message. These
    // finished notices are not appended behind the old text as the build notice is.
    apply(shell("n4", "npm install", "completed", QVariantMap{{"exitCode", 0}}));
    EXPECT_TRUE(notice().startsWith("npm install finished successfully (exit code 0)."));
    // A failing exit code is reported as well, with its number in the text.
    apply(shell("v1", "curl http://127.0.0.1:4782/verify", "completed", QVariantMap{{"exitCode", 7}}));
    EXPECT_TRUE(notice().startsWith("Orvane verify bridge is not reachable via shell (exit code 7)."));
}

TEST_F(StreamEvents, UsageIsMergedAndBilledOncePerRunOrLeg)
{
    apply(usageReport(QString("r1"), 100));
    // The second report for `r1` must add nothing: 100 + 50 gives 150 input and 5 + 5 gives 10.
    // Counted twice, the run would bring the sums to 250 and 15.
    apply(usageReport(QString("r1"), 100));
    apply(usageReport(QString("r2"), 50));
    EXPECT_EQ(session().billing().pendingLegVertexUsage, (AiVertexUsage{150, 10, 0}));
    EXPECT_EQ(session().billing().billedVertexUsageKeys, (QSet<QString>{"r1", "r2"}));

    // Without a run id (and none on the session): once per leg.
    apply(usageReport(std::nullopt, 7));
    apply(usageReport(std::nullopt, 7));
    EXPECT_EQ(session().billing().pendingLegVertexUsage->inputTokens, 157);
    EXPECT_TRUE(session().billing().vertexUsageBilled);
    // Clearing both flags by hand puts the session back to an unbilled leg while the pending sum
    // stays, so the same report counts once more: 157 + 7 = 164. The per-chat record holds the
    // last report alone, hence 7.
    AiActiveTurnSession::Testing(session()).billing().runUsageMerged = false;
    AiActiveTurnSession::Testing(session()).billing().vertexUsageBilled = false;
    apply(usageReport(std::nullopt, 7));
    EXPECT_EQ(session().billing().pendingLegVertexUsage->inputTokens, 164);
    EXPECT_EQ(events.lastCursorUsageByChat().value(chat).inputTokens, 7);

    // A report without tokens is no usage.
    CursorStreamEvent empty = usageReport(QString("r3"), 0);
    // Only the last field is filled. That alone must not count as usage, so `r3` is not entered
    // among the merged runs.
    empty.usage = AiCursorUsage{0, 0, 0, 0, 40};
    apply(empty);
    EXPECT_FALSE(session().billing().mergedRunUsageKeys.contains("r3"));
}

TEST_F(StreamEvents, AStoppedTurnTakesEventsOnlyWhileItsSettlementRuns)
{
    CursorStreamEvent agent;
    agent.kind = CursorStreamEventKind::agent;
    agent.agentId = QStringLiteral("agent-9");
    piecesOf(controller).turns().markUserAbortedTurn(chat);
    // Turned away before the settlement is pending, this report must also leave no mark that `r1`
    // was billed. The identical report further down is still merged, which would fail if the key
    // had been kept here.
    apply(usageReport(QString("r1"), 100));
    apply(agent);
    EXPECT_FALSE(session().billing().pendingLegVertexUsage);
    EXPECT_FALSE(events.cursorAgentIdFor(chat));

    session().setBillingSettlementPending(true);
    apply(usageReport(QString("r1"), 100));
    apply(agent);
    EXPECT_EQ(session().billing().pendingLegVertexUsage, (AiVertexUsage{100, 5, 0})) << "its usage is still billed";
    EXPECT_EQ(events.cursorAgentIdFor(chat), "agent-9");

    // A chat that is gone takes nothing.
    events.applyCursorStreamEvent("gone", agent, "p");
    EXPECT_FALSE(events.cursorAgentIdFor("gone"));
    EXPECT_FALSE(piecesOf(controller).turns().turnOrNull(QString("gone")));
}

TEST_F(StreamEvents, ToolCallsTrackRunningCallsAndEditedFiles)
{
    // Carries a path but no replaced text, so these calls exercise the bookkeeping of ids and
    // paths only.
    const auto edit = [](const QString& callId, const QString& path, const QString& status) {
        CursorStreamEvent event;
        event.kind = CursorStreamEventKind::message;
        event.type = QStringLiteral("tool_call");
        event.toolName = QStringLiteral("edit");
        event.toolStatus = status;
        event.callId = callId;
        event.args = QVariantMap{{"path", path}};
        return event;
    };
    apply(edit("e1", "lib/a.dart", "running"));
    EXPECT_EQ(session().activeToolCallIds(), QSet<QString>{"e1"});
    EXPECT_TRUE(session().cursorEditedPaths().isEmpty()) << "only finished edits are recorded";
    apply(edit("e1", "lib/a.dart", "completed"));
    // `success` ends a call just as `completed` does, and `e2` is accepted although it was never
    // reported running.
    apply(edit("e2", "lib/b.dart", "success"));
    // Touching `lib/a.dart` again moves it behind `lib/b.dart`: the touches a, b, a leave the list
    // b, a.
    apply(edit("e3", "lib/a.dart", "completed"));
    EXPECT_TRUE(session().activeToolCallIds().isEmpty());
    QStringList touched;
    for (const AiContextLastTouch& touch : std::as_const(session().cursorEditedPaths()))
        touched << touch.path;
    EXPECT_EQ(touched, (QStringList{"lib/b.dart", "lib/a.dart"})) << "each path once, in the order of last touch";
    EXPECT_EQ(session().editedPaths(), (QSet<QString>{"lib/a.dart", "lib/b.dart"}));

    CursorStreamEvent system;
    system.kind = CursorStreamEventKind::message;
    system.type = QStringLiteral("system");
    system.tools = QStringList{"read", "edit"};
    apply(system);
    EXPECT_EQ(events.agentToolNamesByChat().value(chat), (QStringList{"read", "edit"}));
}

TEST_F(StreamEvents, AReplaceEditOfAFileNotReadBeforeKeepsTheTextItHadAsItsBaseline)
{
    // The agent edits a file it never read: the turn knows its earlier text
    // only by undoing the replacement on what the edit left on disk.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The event names its file by a relative path, so the folder must be known before the event is
    // applied.
    projectFolder = folder.path();
    QDir().mkpath(folder.filePath("app"));
    QFile file(folder.filePath("app/page.tsx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("// reviewed\nexport default 1;\n");
    // Closing flushes the text to disk. The baseline is worked out from the file's contents, so
    // they must be complete before the event arrives.
    file.close();

    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = QStringLiteral("tool_call");
    event.toolName = QStringLiteral("edit");
    event.toolStatus = QStringLiteral("completed");
    event.callId = QStringLiteral("e1");
    event.args = QVariantMap{{"path", "app/page.tsx"},
                             {"old_string", "export default 1;\n"},
                             {"new_string", "// reviewed\nexport default 1;\n"}};
    apply(event);
    // The file holds the two-line text of `new_string`. Putting `old_string` back in its place
    // leaves the export line alone, which is the text before the edit.
    EXPECT_EQ(session().streamBaselineFiles().value("app/page.tsx"), QString("export default 1;\n"));
    const QString text = session().currentStreamText();
    // A file with an earlier text must not be shown as newly created, even though the agent never
    // read it.
    EXPECT_FALSE(text.contains(QStringLiteral("\"isNewFile\":true"))) << text.toStdString();

    // A baseline the turn already holds stays as it was.
    AiActiveTurnSession::Testing(session()).streamBaselineFiles().insert("app/page.tsx", "kept\n");
    // A new call id makes this a second edit instead of a repeat of `e1`. Undoing the replacement
    // would give the export line again, so `kept` shows that an existing baseline wins.
    event.callId = QStringLiteral("e2");
    apply(event);
    EXPECT_EQ(session().streamBaselineFiles().value("app/page.tsx"), QString("kept\n"));
}
