#pragma once
// How the work log of one message is laid out: the timeline it shows (with
// the legacy form for messages stored before timelines, and one change card
// per file) and the slots the activity feed cuts a list of work items into.
// Runs of explore items become groups (sub-agent tasks apart from reads and
// searches), every other item a tile of its own. Each slot has a key that
// stays the same while the message grows, so a view built for it is kept.
// Pure functions of their inputs.

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_chat_timeline_item.h"

#include <QList>
#include <QString>

#include <optional>

struct AiActivityFeedSlot {
    QString key;
    double estimatedExtent = 0.0;     // pixels, before the slot is measured
    std::optional<AiActivityItem> item; // a tile's item; none for a group
    std::optional<QString> displayLabel; // a file change's short unique path
    QList<AiExploreActivity> exploreItems; // a group's members
    bool isTaskGroup = false;
    bool isStreaming = false; // the group is still growing

    bool isGroup() const { return !item.has_value(); }
};

class AiActivityFeedSlots {
public:
    // Extents assumed before measuring: a group slot, and a tile by kind.
    static constexpr double groupExtent = 28.0;
    static double estimatedExtent(AiActivityKind kind);

    // The feed's slots: file changes de-duplicated against `projectFolder`,
    // labelled by their shortest unique path, then cut in list order.
    static QList<AiActivityFeedSlot> cut(const QList<AiActivityItem>& items, bool streaming,
                                         bool thinkingInProgress, const std::optional<QString>& projectFolder);

    // A group is rebuilt while the feed streams and the group still grows.
    static bool groupIsLive(const AiActivityFeedSlot& slot, bool feedStreaming);
    // A tile is rebuilt only while the feed streams and its item is still in
    // progress: a file change streaming, a command running, a status active.
    static bool tileIsLive(const AiActivityItem& item, bool feedStreaming);

    // The timeline a message shows. An empty `timeline` gives the legacy form
    // (the combined thinking, then all activities); a timeline without an
    // activities item gets one holding all activities after its first
    // thinking item (at the end without one). File changes are then kept one
    // per file across all groups, and groups left empty dropped.
    static QList<AiChatTimelineItem> displayTimeline(const QList<AiChatTimelineItem>& timeline,
                                                     const QList<AiActivityItem>& activities,
                                                     const QString& combinedThinking, bool thinkingInProgress,
                                                     const std::optional<QString>& projectFolder);
};
