/*
 * Builds message text for work blocks and then damages it at random. Explore, command and file
 * blocks are filled in as activity values and turned into text by the Cursor helpers, while status
 * and thinking blocks are spelled out as literal fences. One function gathers such blocks with
 * fixture messages and malformed text, and another joins random picks from a list its caller
 * passes and edits the result. The only state carried between steps is the caller's generator, so
 * an equal seed and equal lists repeat a reply, provided the insertions draw on nothing else.
 */
#pragma once
// Work blocks for display tests, written by the same writers the agent turn uses.

#include "services/ai/tools/ai_cursor_explore_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/tools/ai_cursor_shell_helper.h"

#include "app/services/ai/ai_message_fixtures.h"

#include <functional>
#include <random>

namespace displayblocks {

inline QString explore(const QStringList& lines)
{
    return AiCursorExploreHelper::activityFenceFromLines(lines).value_or(QString());
}

inline QString command(const QString& id, bool running, bool success = true, const QStringList& output = {})
{
    AiCommandActivity activity;
    activity.title = "Run " + id;
    activity.blockId = id;
    activity.commands = {"dart analyze"};
    activity.isRunning = running;
    // Running overrides the outcome: with running true both flags stay false, whatever success
    // says.
    activity.isSuccess = !running && success;
    activity.isError = !running && !success;
    activity.outputLines = output;
    // The newline is added outside value_or, so a card that yields no fence still gives "\n", not
    // an empty string.
    return "\n" + AiCursorShellHelper::commandFenceFromActivity(activity).value_or(QString());
}

inline QString file(const QString& path, int additions, int deletions, bool streaming = false)
{
    AiFileDiffActivity card;
    card.path = path;
    card.additions = additions;
    card.deletions = deletions;
    card.isStreaming = streaming;
    card.hunkCount = 1;
    // The text varies with additions only to tell cards apart: 3 gives "final x = 3;" against
    // "final x = 0;", a one-line change whatever the counts claim.
    card.newContent = QStringLiteral("final x = %1;\n").arg(additions);
    card.oldContent = QStringLiteral("final x = 0;\n");
    return AiCursorFileDiffHelper::fileDiffFenceFromActivity(card).value_or(QString());
}

inline QString status(const QStringList& lines)
{
    return "\n```orvane-status\n" + lines.join('\n') + "\n```\n";
}

inline QString thinking(const QString& body, std::optional<qint64> durationMs = std::nullopt)
{
    QString block = "\n```orvane-thinking\n" + body;
    // Tests presence, not value, so a duration of 0 is still written.
    if (durationMs)
        block += QStringLiteral("\nduration_ms: %1").arg(*durationMs);
    return block + "```\n";
}

// One part of each kind for random replies: the fixture messages, every block
// kind, a broken file card and stray fences.
inline QStringList replyPieces()
{
    return {
        aiMessageFixture("finished_turn.md"),
        aiMessageFixture("streaming_turn.md"),
        aiMessageFixture("streaming_thinking.md"),
        thinking("Weigh it\n```\ncode", 1500),
        status({"pending: Update lib/a.dart", "[x] done thing", "**[In progress]** Verify"}),
        explore({"explore: lib/a.dart:1-9", "grep: x in lib", "web_search: flutter"}),
        command("c1", true, false, {"out 1", "out 2"}),
        file("lib/a.dart", 3, 1, true),
        "\n```orvane-question\n{\"id\":\"q\",\"prompt\":\"Go?\",\"options\":[\"Y\"]}\n```\n",
        "\n```orvane-report\ntitle: R\nscore: 7/10\nscores:\n- a: 1 — b\n```\n",
        "## Design brief\ngoal: calm\nlayout: grid\n",
        "\n```mermaid\nsequenceDiagram\n  A->>B: hi\n```\n",
        "\n```orvane-file path=\"x\"\n<!-- orvane-cursor-file-diff -->\n{\"additions\": \"many\"\n```\n",
        "Plain prose with ``` stray fences and {\"id\": \"json\"",
        "### User-facing summary\nAll set.",
    };
}

// A reply of one to eight random parts with up to five random edits: a cut, a
// removal, one of `insertions`, or a random code unit put in.
inline QString mutatedReply(std::mt19937& rng, const QStringList& parts,
                            const QList<std::function<QString(std::mt19937&)>>& insertions)
{
    QString text;
    const int count = 1 + int(rng() % 8);
    // Parts must not be empty, since its size is the divisor that picks the index.
    for (int i = 0; i < count; ++i)
        text += parts.at(int(rng() % parts.size()));
    const int edits = int(rng() % 6);
    // A cut at 0 empties the text, and the next position would then be taken modulo zero, so the
    // loop stops early.
    for (int i = 0; i < edits && !text.isEmpty(); ++i) {
        const int at = int(rng() % text.size());
        // With two insertions the choice runs 0 to 4: 0 cuts, 1 removes up to 39 units, 2 and 3
        // call insertions 0 and 1, and 4 puts in a random unit, which may be a lone surrogate.
        const int choice = int(rng() % (3 + insertions.size()));
        if (choice == 0)
            text.truncate(at);
        else if (choice == 1)
            text.remove(at, int(rng() % 40));
        else if (choice - 2 < insertions.size())
            text.insert(at, insertions.at(choice - 2)(rng));
        else
            text.insert(at, QChar(char16_t(rng() % 0xFFFF)));
    }
    return text;
}

} // namespace displayblocks
