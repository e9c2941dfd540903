/*
 * Turns a message text into a display in stages: thinking, then questions, brief and report, then
 * activities, steps, summary, timeline and spare diagrams, and last the change counts. The order
 * matters, since the summary reads the activities and questions, and the diagrams read the summary
 * and the timeline. Log-only mode leaves out questions, brief, report, summary and artifacts but
 * still builds activities, steps and timeline.
 */
#pragma once
// The message display parse as it was written before the blocks of a message
// were found in one pass: every stage searches the whole text with its own
// patterns. Kept as the reference the one-pass parse must agree with.

#include "utils/helper/ai/ai_activity_helper.h"
#include "utils/helper/ai/ai_agent_work_block_helper.h"
#include "utils/helper/ai/ai_chat_display_helper.h"
#include "utils/helper/ai/ai_chat_timeline_helper.h"
#include "utils/helper/ai/ai_response_helper.h"
#include "utils/helper/js/js_text.h"

#include <QSet>

inline ParsedAiChatDisplay referenceDisplayParse(const QString& text, const AiChatDisplayHelper::ParseOptions& options)
{
    const bool streaming = options.isStreaming;
    // Blank text ends here with an empty display that still carries the streaming flag.
    if (jsIsBlank(text))
        return ParsedAiChatDisplay::empty(streaming);

    ParsedAiChatDisplay display;
    display.isStreaming = streaming;
    for (const AiAgentWorkBlockHelper::Block& block : AiAgentWorkBlockHelper::closedThinkingBlocks(text)) {
        const QString prose = AiChatDisplayHelper::sanitizeThinkingProse(block.body);
        if (!prose.isEmpty())
            display.thinkingBlocks.append(prose);
    }
    if (streaming) {
        const AiAgentWorkBlockHelper::OpenThinking open = AiAgentWorkBlockHelper::openThinking(text);
        display.isThinkingBlockOpen = open.isOpen;
        // The block can be reported open without an opener position; then the flag is set but the
        // live text stays empty.
        if (open.isOpen && open.openerStart >= 0)
            display.liveThinking = AiChatDisplayHelper::sanitizeThinkingProse(open.body);
    }

    // Stays default-constructed in log-only mode, and the counts at the end still read it.
    AiResponseArtifacts artifacts;
    if (!options.processLogOnly) {
        display.questions = AiChatDisplayHelper::extractQuestions(text);
        display.designBrief = AiChatDisplayHelper::parseDesignBrief(text, streaming);
        display.report = AiChatDisplayHelper::parseReport(text, streaming);
        artifacts = AiResponseHelper::parse(text);
    }

    const QList<AiActivityPositionedMatch> positioned = AiActivityHelper::parsePositioned(
        text, options.existingFiles, options.fileBaselines, options.fileDiffCache, streaming);
    QList<AiActivityItem> all;
    all.reserve(positioned.size());
    for (const AiActivityPositionedMatch& match : positioned)
        all.append(match.item);
    // The steps need the whole list, status items included, because they are settled against the
    // work found beside them. Filtering first would leave no steps to resolve.
    display.statusSteps = AiChatDisplayHelper::resolveStatusSteps(all, streaming, options.projectTypeId, text);
    for (const AiActivityItem& item : all) {
        if (item.kind() != AiActivityKind::status)
            display.activities.append(item);
    }
    display.streamingStatusLabel = AiChatDisplayHelper::streamingStatusLabel(display.statusSteps, streaming);

    QStringList mermaidCandidates;
    if (!options.processLogOnly) {
        display.visibleSummary = AiChatDisplayHelper::buildSummaryText(display.activities, !display.questions.isEmpty(),
                                                  options.includeDeliveryFallback, streaming, text);
        mermaidCandidates = AiChatDisplayHelper::resolveMermaidDiagrams(text, display.visibleSummary);
    }
    // Gets the activities without status items, but also the unfiltered positioned matches.
    display.timeline = AiChatTimelineHelper::buildFromPositioned(display.activities, positioned, streaming, text);
    QSet<QString> timelineSources;
    for (const AiChatTimelineItem& item : std::as_const(display.timeline)) {
        if (const auto* mermaid = std::get_if<AiChatTimelineMermaid>(&item))
            timelineSources.insert(mermaid->source);
    }
    // Only diagrams the timeline does not already show are kept, so none is drawn twice: with
    // candidates A and B and A in the timeline, the list holds just B.
    for (const QString& source : std::as_const(mermaidCandidates)) {
        if (!timelineSources.contains(source))
            display.mermaidDiagrams.append(source);
    }

    // File changes come from the reply's file cards in every mode: the
    // artifacts' file lists are always empty.
    int fileCards = 0;
    for (const AiActivityItem& item : std::as_const(display.activities)) {
        if (item.kind() == AiActivityKind::fileDiff)
            ++fileCards;
    }
    // The larger number is taken rather than the sum, so a file known from both sources is not
    // counted twice.
    display.fileChangeCount = std::max(fileCards, int(artifacts.files.size()));
    display.hasFileChanges = display.fileChangeCount > 0;
    // The mode is tested explicitly, so a log-only display never claims a design.
    display.hasDesign = !options.processLogOnly && !artifacts.designText.isEmpty();
    return display;
}
