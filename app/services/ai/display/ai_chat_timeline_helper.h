#pragma once
// The timeline of one assistant message: its thinking blocks, work-log groups
// (one per work block) and diagrams in text order, with runs of adjacent
// thinking shown as one entry and thinking with nothing to show dropped.
// Stateless; safe on worker threads.

#include "model/ai/ai_chat_timeline_item.h"

#include <QList>
#include <QString>
#include <QStringList>

class AiMessageBlocks;

class AiChatTimelineHelper {
public:
    // `activities` (without status rows) are used only when nothing could be
    // placed by position.
    static QList<AiChatTimelineItem> build(const QList<AiActivityItem>& activities, const AiFileTextMap& existingFiles,
                                           const AiFileTextMap& fileBaselines, AiFileDiffCache* fileDiffCache,
                                           bool isStreaming, const QString& text);
    // The same from work-log rows already read with their positions, for a
    // caller that has them (the message parse reads the work log once).
    static QList<AiChatTimelineItem> buildFromPositioned(const QList<AiActivityItem>& activities,
                                                         const QList<AiActivityPositionedMatch>& positioned,
                                                         bool isStreaming, const QString& text);
    static QList<AiChatTimelineItem> buildFromPositioned(const QList<AiActivityItem>& activities,
                                                         const QList<AiActivityPositionedMatch>& positioned,
                                                         bool isStreaming, const AiMessageBlocks& blocks);
    // The same with the clean prose of each closed thinking block of
    // `blocks`, in block order (sanitizeThinkingProse of the whole body), as
    // the message parse reads it for its thinking list: a body is cleaned
    // again only where its duration lines leave a text whose clean prose may
    // differ. The rows of `positioned`, handed over, move into the timeline.
    static QList<AiChatTimelineItem> buildFromPositioned(const QList<AiActivityItem>& activities,
                                                         QList<AiActivityPositionedMatch> positioned,
                                                         bool isStreaming, const AiMessageBlocks& blocks,
                                                         const QStringList& thinkingProse);

    static QList<AiChatTimelineItem> compactTimeline(const QList<AiChatTimelineItem>& items);
    static AiChatTimelineThinking mergeThinking(const AiChatTimelineThinking& a, const AiChatTimelineThinking& b);
    // Open, with text, or lasting at least 2 s (rounded half up: 1.5 s counts).
    static bool isVisibleThinking(const AiChatTimelineThinking& thinking);

    // A thinking body's "duration_ms: N" lines (`^duration_ms:\s*(\d+)\s*$`,
    // multiline): the first one's number and the body without them.
    struct DurationSplit {
        std::optional<qint64> durationMs;
        QString rest;
    };
    static DurationSplit splitDurationLines(const QString& body);
};
