#pragma once
// Reads the work log of one assistant message: the synthesized command,
// explore and file-diff blocks (each with its source marker line) become
// activity items with the offset of their block. Holds no state, so it runs
// on any thread; the only thing it changes is the caller's file-diff cache.
//
// Also home of the block patterns that the visible-prose clean-up cuts out.

#include "model/ai/ai_activity_item.h"

#include <QList>

class AiMessageBlocks;
class JsRegex;

class AiActivityHelper {
public:
    // Ascending by start; items of one block keep their body order.
    static QList<AiActivityPositionedMatch> parsePositioned(const QString& text, const AiFileTextMap& existingFiles,
                                                            const AiFileTextMap& fileBaselines,
                                                            AiFileDiffCache* fileDiffCache, bool isStreaming);
    // The same from the blocks found once for the whole message.
    static QList<AiActivityPositionedMatch> parsePositioned(const AiMessageBlocks& blocks,
                                                            const AiFileTextMap& existingFiles,
                                                            const AiFileTextMap& fileBaselines,
                                                            AiFileDiffCache* fileDiffCache, bool isStreaming);
    static QList<AiActivityItem> parse(const QString& text, const AiFileTextMap& existingFiles,
                                       const AiFileTextMap& fileBaselines, AiFileDiffCache* fileDiffCache,
                                       bool isStreaming);

    // Block patterns (multi-line, case-sensitive). The explore ones carry the
    // body in group 1, the file-diff ones the path in group 1 and the body in
    // 2, the shell ones their fence (three or more backticks; a closer is as
    // long) in group 1 and the body in 2.
    static const JsRegex& cursorShellClosed();
    static const JsRegex& cursorShellOpen();
    static const JsRegex& cursorExploreClosed();
    static const JsRegex& cursorExploreOpen();
    static const JsRegex& cursorFileDiffClosed();
    static const JsRegex& cursorFileDiffOpen();
    // The thirteen patterns the visible-prose clean-up deletes, in the order
    // it deletes them: activity, command, untagged command, plain code fence,
    // fence with a project path, write/replace and legacy file blocks.
    static const QList<const JsRegex*>& proseBlockPatterns();
    // Instruction lines of the system prompt that a model sometimes echoes
    // (case-insensitive, tried on one trimmed line).
    static const JsRegex& promptEchoLine();
    // promptEchoLine().hasMatch(line), read by hand on ASCII lines.
    static bool isPromptEchoLine(QStringView line);
};
