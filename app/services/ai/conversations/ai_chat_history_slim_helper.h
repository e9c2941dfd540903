#pragma once
// Compact forms of stored assistant messages. Every operation is a pure
// function of its arguments and never fails on malformed input: a file-diff
// payload that is not a JSON object becomes the fixed empty payload.
//
// Bounds: a text over 200000 characters is slimmed from a sample of its head
// and tail (a fence the cut leaves open is closed, one the tail starts inside
// is reopened); diff texts are kept up to 16384 characters, preview lines up
// to 64, light-display file cards up to 24; thinking blocks are cut to 1200
// characters.

#include "model/ai/parsed_ai_chat_display.h"

#include <QString>
#include <QStringView>

class AiChatHistorySlimHelper {
public:
    static constexpr qsizetype sampledAbove = 200000;
    static constexpr qsizetype sampleWholeUpTo = 40960;
    static constexpr qsizetype sampleHead = 24576;
    static constexpr qsizetype sampleTail = 16384;
    static constexpr qsizetype thinkingKept = 1200;
    static constexpr qsizetype diffStringKept = 16384;
    static constexpr int previewLinesKept = 64;
    static constexpr int metaFileActivities = 24;
    static constexpr int metaThinkingBlocks = 8;

    // The one-character marker U+0001 (a text that exists but was not passed
    // along), or a bracketed note "[omitted N chars]" (any letter case), or a
    // text that holds "…[omitted " or "...[omitted ".
    static bool isOmittedPlaceholder(QStringView text);

    // The text trimmed, sampled when huge, file-diff payloads stripped of file
    // contents and long thinking blocks cut.
    static QString slimForHistory(const QString& text);
    // The text itself up to 40960 characters, else its first 24576, a line
    // break and its last 16384.
    static QString sampleForMetaScan(const QString& text);
    // Whether a sample of the text holds agent work fences.
    static bool looksLikeProcessLog(const QString& text);
    // A light display of the text built from block headers alone (file cards
    // and a thinking count), shown while the real parse runs.
    static ParsedAiChatDisplay metaDisplayFromContent(const QString& text);
    // The JSON text of a file-diff payload without file contents (see
    // slimForHistory), with `path` and not streaming.
    static QString compactFileFencePayload(const QString& payload, const QString& path);
};
