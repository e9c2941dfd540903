/*
 * Answers questions about an already filled display value and words its work-log summary, without
 * changing a field. Text that is only blank counts as absent here. The step count and the collapse
 * summary both look at the timeline first and fall back to the flat lists when it is empty, but
 * the summary takes only its thoughts from there.
 */
#include "model/ai/parsed_ai_chat_display.h"

#include "kernels/js/js_text.h"

#include <algorithm>

bool ParsedAiChatDisplay::hasVisibleSummary() const
{
    return !jsIsBlank(visibleSummary);
}

bool ParsedAiChatDisplay::hasThinking() const
{
    return !thinkingBlocks.isEmpty() || !jsIsBlank(liveThinking);
}

bool ParsedAiChatDisplay::hasStatus() const
{
    if (!statusSteps.isEmpty() || !jsIsBlank(streamingStatusLabel))
        return true;
    return std::any_of(activities.cbegin(), activities.cend(),
                       [](const AiActivityItem& item) { return item.kind() == AiActivityKind::status; });
}

bool ParsedAiChatDisplay::allStatusStepsFinished() const
{
    // all_of is true for an empty range, so the test for steps is what makes a display without
    // them return false.
    return !statusSteps.isEmpty() && std::all_of(statusSteps.cbegin(), statusSteps.cend(),
                                                 [](const AiStatusStep& step) { return step.isFinished(); });
}

QString ParsedAiChatDisplay::combinedThinking() const
{
    // Works on a copy, so the live text joins the result without entering the stored blocks.
    QStringList parts = thinkingBlocks;
    if (!jsIsBlank(liveThinking))
        parts.append(jsTrim(liveThinking));
    return parts.join(QStringLiteral("\n\n"));
}

int ParsedAiChatDisplay::processLogStepCount() const
{
    if (timeline.isEmpty())
        return int(thinkingBlocks.size() + activities.size());
    int count = 0;
    // One thinking item and a group of three rows give 1 + 3 = 4.
    for (const AiChatTimelineItem& item : timeline) {
        if (const auto* group = std::get_if<AiChatTimelineActivities>(&item))
            count += int(group->items.size());
        else
            count += 1;
    }
    return count;
}

QString ParsedAiChatDisplay::processLogCollapseSummary() const
{
    qsizetype thoughts = 0;
    if (timeline.isEmpty()) {
        thoughts = thinkingBlocks.size();
    } else {
        thoughts = std::count_if(timeline.cbegin(), timeline.cend(), [](const AiChatTimelineItem& item) {
            return std::holds_alternative<AiChatTimelineThinking>(item);
        });
    }
    const auto countOf = [this](AiActivityKind kind) {
        return std::count_if(activities.cbegin(), activities.cend(),
                             [kind](const AiActivityItem& item) { return item.kind() == kind; });
    };
    const qsizetype explores = countOf(AiActivityKind::explore);
    // A recorded count of 1 or more wins over the rows; with fileChangeCount 0 and two fileDiff
    // rows the result is 2.
    const qsizetype fileChanges = fileChangeCount >= 1 ? fileChangeCount : countOf(AiActivityKind::fileDiff);
    const qsizetype commands = countOf(AiActivityKind::command);

    QStringList pieces;
    if (thoughts > 0)
        pieces << (thoughts == 1 ? QStringLiteral("1 thought") : QString::number(thoughts) + QStringLiteral(" thoughts"));
    if (explores > 0)
        pieces << (explores == 1 ? QStringLiteral("explored files")
                                 : QStringLiteral("explored ") + QString::number(explores) + QStringLiteral(" times"));
    if (fileChanges > 0)
        pieces << (fileChanges == 1 ? QStringLiteral("1 file change")
                                    : QString::number(fileChanges) + QStringLiteral(" file changes"));
    if (commands > 0)
        pieces << (commands == 1 ? QStringLiteral("1 command") : QString::number(commands) + QStringLiteral(" commands"));
    // Kinds with a zero count added no piece, so the separator stands only between real entries.
    return pieces.isEmpty() ? QStringLiteral("Show work log") : pieces.join(QStringLiteral(" \u00b7 "));
}
