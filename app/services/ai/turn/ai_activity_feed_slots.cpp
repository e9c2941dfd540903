/*
 * Turns a message's work items into feed slots and settles which timeline entries the message
 * shows. Both paths de-duplicate file changes: cut() does so first, because its labels and indexes
 * refer to the reduced list, and displayTimeline() does so last, to cover whichever form it built.
 * cut() records on each group whether its run was open at that moment; groupIsLive() later
 * combines that flag with the feed's state, while tileIsLive() asks the item itself.
 */
#include "services/ai/turn/ai_activity_feed_slots.h"

#include "model/ai/ai_path_display_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "kernels/js/js_text.h"

#include <QHash>

#include <algorithm>

namespace {

// Checks the payload as well as the kind, since cut() dereferences explore() without a further
// test. An explore item without a payload therefore ends a run and becomes a tile.
bool isExplore(const AiActivityItem& item)
{
    return item.kind() == AiActivityKind::explore && item.explore();
}

bool isTask(const AiExploreActivity& explore)
{
    return explore.kind == AiExploreKind::task;
}

} // namespace

double AiActivityFeedSlots::estimatedExtent(AiActivityKind kind)
{
    switch (kind) {
    case AiActivityKind::explore:
        return 28.0;
    case AiActivityKind::fileDiff:
        return 188.0;
    case AiActivityKind::command:
        return 88.0;
    case AiActivityKind::codeReference:
        return 48.0;
    case AiActivityKind::status:
        return 24.0;
    }
    // Reached only by a value outside the cases above.
    return 48.0;
}

QList<AiActivityFeedSlot> AiActivityFeedSlots::cut(const QList<AiActivityItem>& rawItems, bool streaming,
                                                   bool thinkingInProgress,
                                                   const std::optional<QString>& projectFolder)
{
    const QList<AiActivityItem> items = AiCursorFileDiffHelper::dedupeFileDiffActivityItems(rawItems, projectFolder);

    QStringList paths;
    // Paths are gathered in full before labelling, because a short label is unique only relative
    // to the others.
    for (const AiActivityItem& item : items)
        if (item.kind() == AiActivityKind::fileDiff && item.fileDiff())
            paths.append(item.fileDiff()->path);
    QHash<QString, QString> labels;
    for (const QString& path : paths)
        if (!labels.contains(path))
            labels.insert(path, AiPathDisplayHelper::uniqueAmong(path, paths));

    // Whether only explore items and file changes follow `index`.
    QList<bool> quietAfter(items.size() + 1, true);
    // Filled from the back, so each entry builds on the one after it. For explore, fileDiff,
    // command, explore the entries are false, false, false, true, true; the extra last one lets a
    // run that ends the list look up its own end.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const AiActivityKind kind = items[i].kind();
        quietAfter[i] = quietAfter[i + 1] && (kind == AiActivityKind::explore || kind == AiActivityKind::fileDiff);
    }

    QList<AiActivityFeedSlot> feed;
    for (qsizetype i = 0; i < items.size();) {
        if (!isExplore(items[i])) {
            AiActivityFeedSlot slot;
            // The index tells apart items that share a seal id.
            slot.key = items[i].sealId() + u'#' + QString::number(i);
            slot.estimatedExtent = estimatedExtent(items[i].kind());
            slot.item = items[i];
            if (items[i].kind() == AiActivityKind::fileDiff && items[i].fileDiff())
                slot.displayLabel = labels.value(items[i].fileDiff()->path);
            feed.append(std::move(slot));
            ++i;
            continue;
        }
        const qsizetype runStart = i;
        qsizetype runEnd = i;
        while (runEnd < items.size() && isExplore(items[runEnd]))
            ++runEnd;
        const QString base =
            QStringLiteral("explore-group:") + QString::number(runStart) + u':' + items[runStart].sealId();
        // A file change after the run does not close it, but a command does: with streaming on and
        // no thinking, explore then fileDiff gives true, and appending a command gives false. All
        // groups cut from the run share this value.
        const bool groupStreaming = streaming && !thinkingInProgress && quietAfter[runEnd];
        // Splits the run wherever tasks and other explore items meet, keeping list order: read,
        // read, task, read gives three groups. The item at `from` matches its own flag, so each
        // pass takes at least one.
        for (qsizetype from = runStart; from < runEnd;) {
            const bool tasks = isTask(*items[from].explore());
            AiActivityFeedSlot slot;
            qsizetype to = from;
            while (to < runEnd && isTask(*items[to].explore()) == tasks)
                slot.exploreItems.append(*items[to++].explore());
            slot.key = base + u':' + (tasks ? QStringLiteral("task") : QStringLiteral("explore")) + u':'
                       + QString::number(to - runStart);
            slot.estimatedExtent = groupExtent;
            slot.isTaskGroup = tasks;
            slot.isStreaming = groupStreaming;
            feed.append(std::move(slot));
            from = to;
        }
        i = runEnd;
    }
    return feed;
}

bool AiActivityFeedSlots::groupIsLive(const AiActivityFeedSlot& slot, bool feedStreaming)
{
    return feedStreaming && slot.isStreaming;
}

bool AiActivityFeedSlots::tileIsLive(const AiActivityItem& item, bool feedStreaming)
{
    // Once the feed stops, an item still marked as in progress no longer counts.
    if (!feedStreaming)
        return false;
    switch (item.kind()) {
    case AiActivityKind::fileDiff:
        return item.fileDiff() && item.fileDiff()->isStreaming;
    case AiActivityKind::command:
        return item.command() && item.command()->isRunning;
    case AiActivityKind::status:
        return item.status() && item.status()->isActive;
    case AiActivityKind::explore:
    case AiActivityKind::codeReference:
        return false;
    }
    return false;
}

QList<AiChatTimelineItem> AiActivityFeedSlots::displayTimeline(const QList<AiChatTimelineItem>& timeline,
                                                               const QList<AiActivityItem>& activities,
                                                               const QString& combinedThinking,
                                                               bool thinkingInProgress,
                                                               const std::optional<QString>& projectFolder)
{
    QList<AiChatTimelineItem> items;
    if (timeline.isEmpty()) {
        if (!jsIsBlank(combinedThinking))
            items.append(AiChatTimelineThinking{combinedThinking, std::nullopt, thinkingInProgress});
        if (!activities.isEmpty())
            items.append(AiChatTimelineActivities{activities});
    } else {
        items = timeline;
        const auto isActivities = [](const AiChatTimelineItem& item) {
            return std::holds_alternative<AiChatTimelineActivities>(item);
        };
        // A timeline that already has an activities item is left as it stands, so the work is not
        // listed twice.
        if (!activities.isEmpty() && std::none_of(items.cbegin(), items.cend(), isActivities)) {
            // The end is the fallback. For text, thinking, text the loop sets 2, which puts the
            // activities before the second text.
            qsizetype at = items.size();
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (std::holds_alternative<AiChatTimelineThinking>(items[i])) {
                    at = i + 1;
                    break;
                }
            }
            items.insert(at, AiChatTimelineActivities{activities});
        }
    }
    return AiCursorFileDiffHelper::dedupeTimelineFileDiffs(items, projectFolder);
}
