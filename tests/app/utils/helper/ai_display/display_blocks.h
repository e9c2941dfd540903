/*
 * Builds the fenced blocks that tests string together into assistant messages. Explore, command
 * and file blocks go through the helpers' own writers, while the status and thinking fences are
 * spelled out here, so a change to those two formats must be repeated by hand.
 */
#pragma once
// Work blocks for display tests, written by the same writers the agent turn uses.

#include "utils/helper/ai/ai_cursor_explore_helper.h"
#include "utils/helper/ai/ai_cursor_file_diff_helper.h"
#include "utils/helper/ai/ai_cursor_shell_helper.h"

namespace displayblocks {

inline QString explore(const QStringList& lines)
{
    // A writer that yields nothing gives an empty string, which adds nothing to the message.
    return AiCursorExploreHelper::activityFenceFromLines(lines).value_or(QString());
}

inline QString command(const QString& id, bool running, bool success = true, const QStringList& output = {})
{
    AiCommandActivity activity;
    activity.title = "Run " + id;
    activity.blockId = id;
    activity.commands = {"dart analyze"};
    activity.isRunning = running;
    // Running overrides the success argument: a running command is neither a success nor an error.
    activity.isSuccess = !running && success;
    activity.isError = !running && !success;
    activity.outputLines = output;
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
    // The counts on the card are the arguments as given; they are not worked out from these
    // one-line contents.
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
    if (durationMs)
        block += QStringLiteral("\nduration_ms: %1").arg(*durationMs);
    // The closing fence follows the last text directly, without a line break: a duration of 1500
    // ends the block with "duration_ms: 1500```".
    return block + "```\n";
}

} // namespace displayblocks
