// One change card per file across the activity groups of a timeline.

#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include <QSet>

#include <utility>

// Passes the items of each activity group through withoutEmptyFileDiffStubs and drops a group that
// this leaves empty. Other timeline items are copied through in their place.
QList<AiChatTimelineItem> AiCursorFileDiffHelper::withoutEmptyFileDiffsInTimeline(
    const QList<AiChatTimelineItem>& timeline)
{
    bool changed = false;
    QList<AiChatTimelineItem> out;
    out.reserve(timeline.size());
    for (const AiChatTimelineItem& item : timeline) {
        const auto* group = std::get_if<AiChatTimelineActivities>(&item);
        if (!group) {
            out.append(item);
            continue;
        }
        // Only the sizes are compared, so the stub filter must remove items and not edit them: a
        // group of equal size is appended in its original form and any edit would be lost.
        QList<AiActivityItem> kept = withoutEmptyFileDiffStubs(group->items);
        if (kept.size() == group->items.size()) {
            out.append(item);
            continue;
        }
        changed = true;
        if (!kept.isEmpty())
            out.append(AiChatTimelineActivities{std::move(kept)});
    }
    // Without a shortened group the caller's own list goes back, not the rebuilt copy.
    return changed ? out : timeline;
}

QList<AiChatTimelineItem> AiCursorFileDiffHelper::dedupeTimelineFileDiffs(const QList<AiChatTimelineItem>& timeline,
                                                                         const std::optional<QString>& projectRoot)
{
    // Every file change of every group, in timeline order, with its place.
    QList<AiActivityItem> cards;
    // places[n] is the group and item index of cards[n], so both lists must grow together. Two
    // cards in the group at timeline index 2 give {2, 0} and {2, 1}, whatever stands between the
    // groups.
    QList<std::pair<int, int>> places;
    for (int g = 0; g < timeline.size(); ++g) {
        const auto* group = std::get_if<AiChatTimelineActivities>(&timeline[g]);
        if (!group)
            continue;
        for (int i = 0; i < group->items.size(); ++i) {
            if (group->items[i].kind() == AiActivityKind::fileDiff) {
                cards.append(group->items[i]);
                places.append({g, i});
            }
        }
    }
    // Fewer than two cards cannot hold a duplicate, so the stub pass is all that is left to do.
    if (cards.size() < 2)
        return withoutEmptyFileDiffsInTimeline(timeline);
    QSet<std::pair<int, int>> keep;
    for (const int index : fileDiffDedupeKeepIndexes(cards, projectRoot))
        keep.insert(places[index]);
    QList<AiChatTimelineItem> out;
    for (int g = 0; g < timeline.size(); ++g) {
        const auto* group = std::get_if<AiChatTimelineActivities>(&timeline[g]);
        if (!group) {
            out.append(timeline[g]);
            continue;
        }
        AiChatTimelineActivities kept;
        for (int i = 0; i < group->items.size(); ++i) {
            // Activities of other kinds stay whatever the dedupe says; a file change stays only if
            // its place was kept.
            if (group->items[i].kind() != AiActivityKind::fileDiff || keep.contains({g, i}))
                kept.items.append(group->items[i]);
        }
        if (!kept.items.isEmpty())
            out.append(std::move(kept));
    }
    return withoutEmptyFileDiffsInTimeline(out);
}
