// The display model of one assistant message, from its text: thinking,
// checklist, questions, design brief, report, work log, timeline, diagrams and
// the visible summary. A pure function of its inputs apart from the caller's
// file-card cache.

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_chat_timeline_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/core/ai_packed_strings.h"
#include "services/ai/turn/ai_response_helper.h"
#include "services/ai/display/mermaid_diagram_helper.h"
#include "infra/async/task_group.h"
#include "kernels/js/js_text.h"

#include <QSet>

namespace {

// `source`: the blocks found once in `text`. With `concurrent`, stages that
// do not read each other's results run on worker threads.
ParsedAiChatDisplay parseFrom(const AiMessageBlocks& source, const QString& text,
                              const AiChatDisplayHelper::ParseOptions& options, bool concurrent)
{
    using H = AiChatDisplayHelper;
    const bool streaming = options.isStreaming;
    if (jsIsBlank(text))
        return ParsedAiChatDisplay::empty(streaming);

    ParsedAiChatDisplay display;
    display.isStreaming = streaming;
    AiBlockParseCache* cache = source.cache();
    // Tasks that run at once fill lists of their own and move them into the
    // display when done: its fields share cache lines.
    // The clean prose of every closed thinking block, in block order: the
    // thinking list shows those with text, the timeline reads them all.
    QStringList thinkingProse;
    const auto readThinking = [&] {
        const QList<AiMessageBlocks::Span>& spans = source.closed(AiMessageBlocks::Kind::thinking);
        QStringList proses;
        proses.reserve(spans.size());
        QStringList thinkingBlocks;
        thinkingBlocks.reserve(spans.size());
        // The blocks' prose shares buffers of a few lines' room each.
        AiPackedStringRun texts(aiPackedRunRoom);
        for (const AiMessageBlocks::Span& span : spans) {
            const QStringView body = source.bodyView(span);
            QString prose = cache ? cache->get<QString>(AiBlockParseCache::Reading::thinkingProse, body.toString(),
                                                        [&] { return H::sanitizeThinkingProse(body, &texts); })
                                  : H::sanitizeThinkingProse(body, &texts);
            if (!prose.isEmpty())
                thinkingBlocks.append(prose);
            proses.append(std::move(prose));
        }
        thinkingProse = std::move(proses);
        display.thinkingBlocks = std::move(thinkingBlocks);
        if (streaming) {
            const AiAgentWorkBlockHelper::OpenThinking open = AiAgentWorkBlockHelper::openThinking(source);
            display.isThinkingBlockOpen = open.isOpen;
            if (open.isOpen && open.openerStart >= 0)
                display.liveThinking = H::sanitizeThinkingProse(open.body);
        }
    };

    AiResponseArtifacts artifacts;
    const auto readSections = [&] {
        if (options.processLogOnly)
            return;
        display.questions = H::extractQuestions(source);
        display.designBrief = H::parseDesignBrief(source, streaming);
        display.report = H::parseReport(source, streaming);
        artifacts = AiResponseHelper::parse(source);
    };
    // The text's diagrams; those the summary shows are left out once it is
    // built.
    QStringList mermaidCandidates;
    const auto readDiagrams = [&] {
        if (!options.processLogOnly)
            mermaidCandidates = MermaidDiagramHelper::extractDiagrams(text, source.fences());
    };
    // The summary's prose, which the activities then judge.
    QString summaryProse;
    const auto readSummaryProse = [&] {
        if (!options.processLogOnly)
            summaryProse = H::summaryProse(source, streaming);
    };

    // The work log, then what reads it: the checklist and the timeline.
    QList<AiActivityPositionedMatch> positioned;
    QList<AiActivityItem> all;
    const auto readStatus = [&] {
        display.statusSteps = H::resolveStatusSteps(all, streaming, options.projectTypeId, source);
        display.streamingStatusLabel = H::streamingStatusLabel(display.statusSteps, streaming);
    };
    const auto readTimeline = [&] {
        display.timeline =
            AiChatTimelineHelper::buildFromPositioned(display.activities, std::move(positioned), streaming, source,
                                                      thinkingProse);
    };
    const auto readPositioned = [&] {
        positioned = AiActivityHelper::parsePositioned(source, options.existingFiles, options.fileBaselines,
                                                       options.fileDiffCache, streaming);
        // Sized at once and written in place, as the timeline's groups are.
        all.resize(positioned.size());
        AiActivityItem* out = positioned.isEmpty() ? nullptr : all.data();
        bool hasStatus = false;
        for (const AiActivityPositionedMatch& match : std::as_const(positioned)) {
            *out++ = match.item;
            hasStatus = hasStatus || match.item.kind() == AiActivityKind::status;
        }
        // Without status entries the activities are the whole list, shared.
        QList<AiActivityItem> activities;
        if (hasStatus) {
            for (const AiActivityItem& item : std::as_const(all)) {
                if (item.kind() != AiActivityKind::status)
                    activities.append(item);
            }
        } else {
            activities = all;
        }
        display.activities = std::move(activities);
    };
    // The timeline reads the work log and the thinking prose; the checklist
    // follows the work log at once too, without waiting for the other readers
    // of the text.
    const auto readWorkLog = [&] {
        runTaskGroup(concurrent, {readPositioned, readThinking});
        runTaskGroup(concurrent, {readTimeline, readStatus});
    };

    runTaskGroup(concurrent, {readWorkLog, readSections, readDiagrams, readSummaryProse});

    if (!options.processLogOnly) {
        display.visibleSummary = H::buildSummaryText(display.activities, !display.questions.isEmpty(),
                                                     options.includeDeliveryFallback, streaming, text, summaryProse);
        mermaidCandidates = H::resolveMermaidDiagrams(std::move(mermaidCandidates), display.visibleSummary);
    }

    QSet<QString> timelineSources;
    for (const AiChatTimelineItem& item : std::as_const(display.timeline)) {
        if (const auto* mermaid = std::get_if<AiChatTimelineMermaid>(&item))
            timelineSources.insert(mermaid->source);
    }
    for (const QString& diagram : std::as_const(mermaidCandidates)) {
        if (!timelineSources.contains(diagram))
            display.mermaidDiagrams.append(diagram);
    }

    // File changes come from the reply's file cards in every mode: the
    // artifacts' file lists are always empty.
    int fileCards = 0;
    for (const AiActivityItem& item : std::as_const(display.activities)) {
        if (item.kind() == AiActivityKind::fileDiff)
            ++fileCards;
    }
    display.fileChangeCount = std::max(fileCards, int(artifacts.files.size()));
    display.hasFileChanges = display.fileChangeCount > 0;
    display.hasDesign = !options.processLogOnly && !artifacts.designText.isEmpty();
    return display;
}

} // namespace

ParsedAiChatDisplay AiChatDisplayHelper::parse(const QString& text, const ParseOptions& options)
{
    // Every stage reads the blocks found here in one pass over the text.
    if (options.blockCache)
        options.blockCache->beginParse(options.existingFiles, options.fileBaselines, options.projectTypeId);
    const AiMessageBlocks blocks(text, options.blockCache);
    const bool concurrent = text.size() >= AiMessageBlocks::concurrentFrom;
    return parseFrom(blocks, text, options, concurrent);
}

namespace {

// The text itself or the blocks found in it: the work-block readers take both.
template <class Source>
std::optional<AiReport> reportOf(const Source& source, bool isStreaming)
{
    const QStringList closed = AiAgentWorkBlockHelper::closedReportBodies(source);
    for (qsizetype i = closed.size() - 1; i >= 0; --i) {
        const auto report = AiReport::parse(closed.at(i));
        if (report && !report->isEmpty())
            return report;
    }
    if (!isStreaming)
        return std::nullopt;
    const auto open = AiAgentWorkBlockHelper::openReportBody(source);
    if (!open)
        return std::nullopt;
    return AiReport::parse(*open);
}

const QString& briefSourceText(const QString& text)
{
    return text;
}

const QString& briefSourceText(const AiMessageBlocks& blocks)
{
    return blocks.text();
}

template <class Source>
std::optional<AiDesignBrief> designBriefOf(const Source& source, bool isStreaming)
{
    const QString& text = briefSourceText(source);
    const QList<qsizetype> headingEnds = AiResponseHelper::designBriefHeadingEnds(source);
    for (qsizetype i = headingEnds.size() - 1; i >= 0; --i) {
        const qsizetype start = headingEnds.at(i);
        const QString body = text.mid(start, AiResponseHelper::sectionEnd(text, start, true) - start);
        const auto brief = AiDesignBrief::parse(body);
        if (brief && !brief->entries.isEmpty())
            return brief;
    }
    const QStringList closed = AiAgentWorkBlockHelper::closedDesignBriefBodies(source);
    for (qsizetype i = closed.size() - 1; i >= 0; --i) {
        const auto brief = AiDesignBrief::parse(closed.at(i));
        if (brief && !brief->entries.isEmpty())
            return brief;
    }
    if (!isStreaming)
        return std::nullopt;
    const auto open = AiAgentWorkBlockHelper::openDesignBriefBody(source);
    if (!open)
        return std::nullopt;
    const auto brief = AiDesignBrief::parse(*open);
    if (!brief || brief->entries.isEmpty())
        return std::nullopt;
    return brief;
}

} // namespace

std::optional<AiReport> AiChatDisplayHelper::parseReport(const QString& text, bool isStreaming)
{
    return reportOf(text, isStreaming);
}

std::optional<AiReport> AiChatDisplayHelper::parseReport(const AiMessageBlocks& blocks, bool isStreaming)
{
    return reportOf(blocks, isStreaming);
}

std::optional<AiDesignBrief> AiChatDisplayHelper::parseDesignBrief(const QString& text, bool isStreaming)
{
    return designBriefOf(text, isStreaming);
}

std::optional<AiDesignBrief> AiChatDisplayHelper::parseDesignBrief(const AiMessageBlocks& blocks, bool isStreaming)
{
    return designBriefOf(blocks, isStreaming);
}
