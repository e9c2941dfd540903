// Keeps a sealed stream leg's work-log rows, status steps and file cards when the next leg's text is parsed.
#include "services/ai/turn/ai_stream_activity_seal_helper.h"

#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include <QHash>
#include <QSet>

namespace {

// Rows still changing: the live form always wins and they are never sealed.
bool isLiveRow(const AiActivityItem& item)
{
    // The kind is tested first because the payload is dereferenced right after it.
    return (item.kind() == AiActivityKind::fileDiff && item.fileDiff()->isStreaming) ||
           (item.kind() == AiActivityKind::command && item.command()->isRunning);
}

// Empty old content counts as no baseline, just like missing content.
bool hasBaseline(const AiFileDiffActivity& card)
{
    return card.oldContent.has_value() && !card.oldContent->isEmpty();
}

} // namespace

ParsedAiChatDisplay AiStreamActivitySealHelper::mergeDisplay(const ParsedAiChatDisplay& live,
                                                             const std::optional<ParsedAiChatDisplay>& sealed)
{
    // A display that is no longer streaming is returned as it is, with nothing added from the
    // sealed leg.
    if (!sealed || !live.isStreaming)
        return live;
    ParsedAiChatDisplay merged = live;
    // Activities are merged before the timeline, which embeds the merged list.
    merged.activities = mergeActivities(live.activities, sealed->activities);
    merged.timeline = mergeTimelinePreservingActivities(merged.activities, live.timeline, sealed->timeline);
    merged.statusSteps = live.statusSteps.isEmpty() ? sealed->statusSteps : live.statusSteps;
    merged.streamingStatusLabel =
        live.streamingStatusLabel.isEmpty() ? sealed->streamingStatusLabel : live.streamingStatusLabel;
    merged.hasFileChanges = live.hasFileChanges || sealed->hasFileChanges;
    // The counts are not added up: live 0 and sealed 3 give 3, live 2 and sealed 3 give 2.
    merged.fileChangeCount = live.fileChangeCount >= 1 ? live.fileChangeCount : sealed->fileChangeCount;
    merged.thinkingBlocks = mergeThinkingBlocks(live.thinkingBlocks, sealed->thinkingBlocks);
    return merged;
}

// The result follows the live order, then adds sealed file cards whose id the live list lacks.
// Other sealed rows without a live counterpart are dropped, unless the live list is empty and the
// sealed one is returned whole.
QList<AiActivityItem> AiStreamActivitySealHelper::mergeActivities(const QList<AiActivityItem>& live,
                                                                  const QList<AiActivityItem>& sealed)
{
    if (sealed.isEmpty())
        return live;
    if (live.isEmpty())
        return sealed;
    // Of several settled sealed rows with one id, the last one stays in the hash.
    QHash<QString, AiActivityItem> sealedById;
    for (const AiActivityItem& item : sealed) {
        if (!isLiveRow(item))
            sealedById.insert(item.sealId(), item);
    }
    QList<AiActivityItem> result;
    QSet<QString> seen;
    for (const AiActivityItem& item : live) {
        const QString id = item.sealId();
        seen.insert(id);
        if (isLiveRow(item)) {
            result.append(item);
            continue;
        }
        const auto sealedIt = sealedById.constFind(id);
        if (sealedIt == sealedById.constEnd()) {
            result.append(item);
        } else if (item.kind() == AiActivityKind::fileDiff && sealedIt->kind() == AiActivityKind::fileDiff &&
                   shouldReplaceSealedFileDiff(*item.fileDiff(), *sealedIt->fileDiff())) {
            result.append(item);
        } else {
            // The sealed form takes the place of the live row, so the row keeps its live position.
            result.append(*sealedIt);
        }
    }
    for (const AiActivityItem& item : sealed) {
        if (item.kind() == AiActivityKind::fileDiff && !seen.contains(item.sealId()))
            result.append(item);
    }
    return AiCursorFileDiffHelper::dedupeFileDiffActivityItems(result);
}

// Decides between two cards with the same id. The order of the checks matters: the first three
// protect a richer sealed card, and the later ones let the live card win only if none of those
// applied. A sealed edit of +5 -2 thus survives a live "new file" of +40 -0.
bool AiStreamActivitySealHelper::shouldReplaceSealedFileDiff(const AiFileDiffActivity& live,
                                                             const AiFileDiffActivity& sealed)
{
    const int liveChanges = live.additions + live.deletions;
    const int sealedChanges = sealed.additions + sealed.deletions;
    if (!sealed.isNewFile && live.isNewFile)
        return false;
    if (hasBaseline(sealed) && !hasBaseline(live))
        return false;
    // Both cards are new files here, as the first check has already handled a sealed edit: sealed
    // +10 -3 stays against live +12 -0.
    if (sealed.deletions > 0 && live.deletions == 0 && live.isNewFile)
        return false;
    if (sealed.isNewFile && !live.isNewFile)
        return true;
    if (!hasBaseline(sealed) && hasBaseline(live))
        return true;
    // Both cards have a baseline by now, so live +4 -2 replaces sealed +4 -0.
    if (sealed.deletions == 0 && live.deletions > 0 && hasBaseline(live))
        return true;
    if (sealedChanges == 0 && liveChanges > 0)
        return true;
    // Larger live counts alone do not replace the card: with baselines on both sides, sealed +3 -1
    // stays against live +8 -1.
    return false;
}

QList<AiChatTimelineItem> AiStreamActivitySealHelper::mergeTimelinePreservingActivities(
    const QList<AiActivityItem>& merged, const QList<AiChatTimelineItem>& live, const QList<AiChatTimelineItem>& sealed)
{
    if (merged.isEmpty())
        return live;
    // A live timeline with its own activities entry is returned unchanged; the merged rows are not
    // written into it.
    for (const AiChatTimelineItem& item : live) {
        if (std::holds_alternative<AiChatTimelineActivities>(item))
            return live;
    }
    if (live.isEmpty()) {
        if (!sealed.isEmpty())
            return sealed;
        return {AiChatTimelineActivities{merged}};
    }
    QList<AiChatTimelineItem> result = live;
    // The merged rows go right after the first thinking entry, or at the end when there is none:
    // for text, thinking, text they are inserted at index 2.
    qsizetype at = result.size();
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (std::holds_alternative<AiChatTimelineThinking>(result[i])) {
            at = i + 1;
            break;
        }
    }
    result.insert(at, AiChatTimelineActivities{merged});
    return result;
}

// The sealed blocks are ignored, so an empty live list gives an empty result.
QStringList AiStreamActivitySealHelper::mergeThinkingBlocks(const QStringList& live, const QStringList&)
{
    return live;
}
