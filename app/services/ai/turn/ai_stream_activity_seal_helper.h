#pragma once
// A turn's answer arrives in stream legs. When a leg is sealed its display is
// kept, and the display parsed from the next, live text must not lose the
// sealed leg's work-log rows, status steps and file cards.

#include "model/ai/parsed_ai_chat_display.h"

#include <optional>

class AiStreamActivitySealHelper {
public:
    // The live display unless it is streaming and a sealed one exists.
    static ParsedAiChatDisplay mergeDisplay(const ParsedAiChatDisplay& live,
                                            const std::optional<ParsedAiChatDisplay>& sealed);
    static QList<AiActivityItem> mergeActivities(const QList<AiActivityItem>& live,
                                                 const QList<AiActivityItem>& sealed);
    // Whether a live file card should take the place of the sealed card of the
    // same id: the first rule that applies decides.
    static bool shouldReplaceSealedFileDiff(const AiFileDiffActivity& live, const AiFileDiffActivity& sealed);
    static QList<AiChatTimelineItem> mergeTimelinePreservingActivities(const QList<AiActivityItem>& merged,
                                                                       const QList<AiChatTimelineItem>& live,
                                                                       const QList<AiChatTimelineItem>& sealed);
    static QStringList mergeThinkingBlocks(const QStringList& live, const QStringList& sealed);
};
