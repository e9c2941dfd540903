#pragma once
// The non-prose parts of one assistant message in text order: reasoning,
// groups of work-log rows (one per work block) and diagrams. Items carry no
// position; their order in the list is their order in the text.

#include "model/ai/ai_activity_item.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

struct AiChatTimelineThinking {
    QString text;
    std::optional<qint64> durationMs;
    bool isOpen = false;

    bool operator==(const AiChatTimelineThinking&) const = default;
};

struct AiChatTimelineActivities {
    QList<AiActivityItem> items;

    bool operator==(const AiChatTimelineActivities&) const = default;
};

struct AiChatTimelineMermaid {
    QString source; // trimmed

    bool operator==(const AiChatTimelineMermaid&) const = default;
};

using AiChatTimelineItem = std::variant<AiChatTimelineThinking, AiChatTimelineActivities, AiChatTimelineMermaid>;
