// Mutated agent event streams (reordered, duplicated, truncated, unknown
// kinds, huge payloads, replayed numbers) fed to the stream handler: it never
// throws, never writes a work block twice, and a final event always leaves the
// turn closed.

#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/turn/ai_stream_handler.h"

#include "support/fake_clock.h"
#include "support/random_seed.h"
#include "stream_events.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <random>

using namespace streamevents;

namespace {

// A complete, ordered turn that the mutations start from: it opens with the run event, ends with
// done, and has tool calls for reading, searching, to-dos, tasks, shell, writing, editing,
// planning and asking.
QList<CursorStreamEvent> baseStream()
{
    // The text has a line break and a code fence of its own, which would end the thinking fence
    // early if it were copied unchanged.
    CursorStreamEvent thinking = message("thinking", "Look at\nthe ```code``` first");
    thinking.thinkingDurationMs = 900;
    CursorStreamEvent task = message("task");
    task.taskText = QStringLiteral("Audit the theme");
    task.status = QStringLiteral("running");
    CursorStreamEvent system = message("system");
    system.tools = QStringList{"read", "shell"};
    const QVariantMap shellArgs{{"command", "flutter analyze"}};
    const QVariantList todos{QVariantMap{{"content", "Read"}, {"status", "completed"}},
                             QVariantMap{{"content", "Fix"}, {"status", "in_progress"}}};
    // Running and completed events of one call share an id, such as e1, s1 and w1, so that
    // reordering can put the completion first. The grep arguments are a JSON text without its
    // closing brace, so the stream has malformed input even with no mutation.
    return {
        run("r1", 1),
        system,
        thinking,
        message("assistant", "Let me look."),
        toolCall("read", "running", QVariantMap{{"path", "lib/main.dart"}}, "e1"),
        toolCall("read", "completed", QVariantMap{{"path", "lib/main.dart"}}, "e1"),
        toolCall("grep", "completed", QString("{\"pattern\":\"TODO\""), {}),
        toolCall("TodoWrite", "in_progress", QVariantMap{{"todos", todos}}),
        task,
        toolCall("Task", "running", QVariantMap{{"description", "Sub work"}}, "t1"),
        toolCall("Shell", "running", shellArgs, "s1"),
        message("shell_output_delta", "Analyzing...\n"),
        message("shell_output_delta", "No issues found!\n"),
        toolCall("Shell", "completed", shellArgs, "s1", QVariantMap{{"stdout", "No issues"}, {"exitCode", 0}}),
        toolCall("Write", "running", QVariantMap{{"path", "lib/a.dart"}, {"contents", "a\nb"}}, "w1"),
        toolCall("Write", "completed", QVariantMap{{"path", "lib/a.dart"}, {"contents", "a\nb\nc"}}, "w1"),
        toolCall("edit", "completed", QVariantMap{{"path", "lib/b.dart"}, {"old_string", "x"}, {"new_string", "y"}},
                 "w2", QString("{\"status\":\"success\"}")),
        toolCall("create_plan", "completed", QVariantMap{{"plan", "1. do"}}),
        toolCall("orvane_ask", "running", QVariantMap{{"prompt", "Which?"}, {"options", QVariantList{"A", "B"}}}),
        message("token_delta"),
        message("summary", "did things"),
        message("assistant", "Done."),
        done(QStringLiteral("completed"), 4200),
    };
}

// The payloads have the wrong shape for a tool call: nothing, broken JSON, a list, a bare number,
// or a map whose values have unexpected types. One path in three climbs out of the project folder.
QVariant randomStreamPayload(std::mt19937& rng)
{
    switch (rng() % 7) {
    case 0: return {};
    case 1: return QStringLiteral("{not json");
    case 2: return QVariantList{1, "x", QVariantMap{}};
    case 3: return QVariantMap{{"path", QString(rng() % 3 ? "lib/z.dart" : "../../etc/passwd")}, {"contents", 5}};
    case 4: return QVariantMap{{"todos", QStringLiteral("nope")}};
    case 5: return QVariant(3.5);
    default: return QVariantMap{{"command", QVariantList{"ls", QVariant()}}};
    }
}

// Works on its own copy and changes one aspect of it, so the remaining fields stay plausible and
// the event gets past the first checks more often than pure noise would.
CursorStreamEvent mutate(CursorStreamEvent event, std::mt19937& rng)
{
    static const QStringList types = {"assistant", "thinking", "tool_call", "status", "transport", "task", "system",
                                      "shell_output_delta", "token_delta", "summary", "bogus", "", "usage"};
    switch (rng() % 8) {
    case 0:
        event.type = types.at(int(rng() % types.size()));
        break;
    case 1: // a huge payload
        // Between 50000 and 99999 equal letters followed by a fence line: long enough to overrun
        // the live shell buffer, and able to disturb text that is already fenced.
        event.text = QString(int(50000 + rng() % 50000), QChar(u'a' + char16_t(rng() % 3))) + "\n```\n";
        break;
    case 2:
        event.args = randomStreamPayload(rng);
        event.result = randomStreamPayload(rng);
        break;
    case 3:
        // Ranges from -5 to 34, so it covers negative numbers, zero, replays and jumps ahead.
        event.seq = int(rng() % 40) - 5;
        break;
    case 4:
        event.kind = CursorStreamEventKind(rng() % 5);
        break;
    case 5:
        // The padded upper-case value must be normalised, and the last two match no known status.
        event.toolStatus = QStringList{"running", " COMPLETED", "error", "weird", ""}.at(int(rng() % 5));
        break;
    case 6:
        // Without an id and a name, the event cannot be tied to the call it belonged to.
        event.callId.reset();
        event.toolName.reset();
        break;
    default:
        // Ranges from -3 to 6, so negative token counts occur as well.
        event.tokens = qint64(rng() % 10) - 3;
        break;
    }
    return event;
}

// Applies 0 to 11 operations one after another, each on the result of the last, so an event can be
// changed and then duplicated. With 0 the base stream passes through as it is.
QList<CursorStreamEvent> mutatedStream(std::mt19937& rng)
{
    QList<CursorStreamEvent> events = baseStream();
    const int operations = int(rng() % 12);
    for (int i = 0; i < operations; ++i) {
        // Drawn again on each turn of the loop, because inserting and cutting change the size.
        const int at = int(rng() % events.size());
        switch (rng() % 4) {
        case 0:
            events.swapItemsAt(at, int(rng() % events.size()));
            break;
        case 1:
            events.insert(at, events.at(int(rng() % events.size())));
            break;
        case 2:
            events[at] = mutate(events.at(at), rng);
            break;
        default:
            // At least one event is kept. An empty list would make the next modulo by the size a
            // division by zero.
            events = events.mid(0, std::max(1, at));
            break;
        }
    }
    return events;
}

// Checks what must hold for the reply text at any moment, even in the middle of a turn: the
// explore, task and to-do blocks appear at most once, and no file path or command id opens a
// second block.
void expectSoundText(const AiActiveTurnSession& turn)
{
    const QString text = turn.currentStreamText();
    EXPECT_LE(text.count("<!-- orvane-cursor-explore -->"), 1);
    EXPECT_LE(text.count("<!-- orvane-cursor-tasks -->"), 1);
    EXPECT_LE(text.count("<!-- orvane-cursor-todos -->"), 1);
    static const QRegularExpression fileOpener(QStringLiteral("```orvane-file path=(\"[^\"\\n]*\")"));
    QSet<QString> paths;
    for (auto it = fileOpener.globalMatch(text); it.hasNext();) {
        const QString path = it.next().captured(1);
        EXPECT_FALSE(paths.contains(path)) << "file block written twice: " << path.toStdString();
        paths.insert(path);
    }
    // The multiline option lets ^ and $ match at each line; without it they would match just at
    // the ends of the whole reply and the duplicates would go unnoticed.
    static const QRegularExpression idLine(QStringLiteral("^id: (.+)$"), QRegularExpression::MultilineOption);
    QSet<QString> ids;
    for (auto it = idLine.globalMatch(text); it.hasNext();) {
        const QString id = it.next().captured(1);
        EXPECT_FALSE(ids.contains(id)) << "command block written twice: " << id.toStdString();
        ids.insert(id);
    }
    // A huge chunk may arrive, but what stays buffered per call must not exceed the limit.
    for (const QString& buffer : turn.workBlocks().liveShellOutput)
        EXPECT_LE(buffer.size(), AiStreamHandler::liveShellOutputLimit);
}

TEST(AiStreamHandlerRandomTest, MutatedStreamsEndInAFinalState)
{
    const testsupport::RandomSeed seed;
    FakeClock clock;
    FakeClockScope scope(clock);
    for (unsigned round = 0; round < 150; ++round) {
        // A new generator per round keeps the draws of one round from shifting those of the next.
        // The round number in the trace then identifies the stream that failed.
        std::mt19937 rng(seed.derived(round));
        SCOPED_TRACE(round);
        AiActiveTurnSession turn(QStringLiteral("chat"));
        for (const CursorStreamEvent& event : mutatedStream(rng)) {
            EXPECT_NO_THROW(AiStreamHandler::applyEvent(event, turn));
            // Steps of 0 to 399 ms fall on both sides of the shell output throttle, so some chunks
            // are just buffered and others rewrite the block.
            clock.advance(std::chrono::milliseconds(rng() % 400));
        }
        expectSoundText(turn);
        // Kept so that the closing event can be shown not to lower the number.
        const qint64 lastSeq = turn.lastOrvaneSeq();

        // The turn engine ends every leg with a terminal event of its own.
        CursorStreamEvent end;
        // The event carries no sequence number, so the replay guard cannot drop it, however high a
        // mutated number has pushed the last one.
        end.kind = CursorStreamEventKind::error;
        end.message = QStringLiteral("durable_stream_ended");
        EXPECT_EQ(AiStreamHandler::applyEvent(end, turn), "durable_stream_ended");
        // The stream may have been cut off right after a thinking event, so closing the fence is
        // left to the final event.
        EXPECT_FALSE(turn.workBlocks().thinkingFenceOpen);
        EXPECT_EQ(turn.cursorRunId(), std::nullopt);
        EXPECT_GE(turn.lastOrvaneSeq(), lastSeq);
        // Checked again because ending the turn may write to the text as well, and must not repeat
        // a block.
        expectSoundText(turn);
    }
}

} // namespace
