/*
 * Lays out one assistant message as a single column that is emptied and filled again on each
 * refresh, while the main block widgets are made on first need and reused. setInputs stores the
 * new inputs, invalidates the caches when the message or its form changes, settles whether the
 * heavy widgets must wait, and calls refresh. Both the streaming and the completed path first
 * place status, work log and summary; streaming then adds artifacts, questions and a progress
 * strip, and the completed form adds one heavy box, which may arrive in a later refresh from a
 * frame callback. A block's pointers are usable only after its maker function has run.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_body.h"

#include "services/ai/turn/ai_cursor_turn_phase_helper.h"
#include "services/ai/display/ai_stream_display_fast_path.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_steps_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_turn_progress_strip.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_report_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_card_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_stream_subtree_cache_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"

#include <QVBoxLayout>

namespace {

// The streaming and the completed form share these values, so a diagram or a question card has the
// same height limit and gaps in both.
constexpr int diagramMaxHeight = 520;
constexpr int diagramGap = 10;
constexpr int questionGap = 8;

// Empties the box but leaves its layout installed, so callers can refill it straight away. The box
// must already have a layout. Children are destroyed at once, not on a later event, so a pointer
// to one of them is dead when this returns.
void clearChildren(QWidget* box)
{
    QLayout* layout = box->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A spacing item has no widget; deleting the null pointer does nothing. The layout item
        // does not own its widget, so both need a delete.
        delete item->widget();
        delete item;
    }
}

// Installs a vertical layout without margins or spacing, so the gaps come only from explicit
// addSpacing calls and margins set afterwards. The box must not have a layout yet.
// rebuildArtifacts, rebuildQuestions and rebuildHeavy cast box->layout() back to QVBoxLayout on
// the strength of this.
QVBoxLayout* columnOf(QWidget* box)
{
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The card that takes the user's answer, or the question read-only where the
// view has no answer route.
QWidget* questionCard(const AiMessageViewServices& services, const QString& messageId,
                      const AiQuestionPrompt& question)
{
    return new AiQuestionCardWidget(services.answers, messageId, question);
}

// Wraps the child in a new box with side margins. The child moves into the box and the box belongs
// to `parent`, so deleting the box deletes both. The box is not added to the parent's layout; the
// caller does that.
QWidget* insetBox(QWidget* child, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(AiAssistantMessageBody::inset, 0, AiAssistantMessageBody::inset, 0);
    layout->setSpacing(0);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

// `child` in `cache`, inset as insetBox insets it, without a box of its own.
void setInsetChild(AiStreamSubtreeCacheWidget* cache, QWidget* child)
{
    cache->layout()->setContentsMargins(AiAssistantMessageBody::inset, 0, AiAssistantMessageBody::inset, 0);
    cache->setChild(child);
}

// An override wins even if it is an empty string. The display's own label counts only when it
// holds more than white space: "  " gives nullopt, while " Reading " is returned with its spaces.
std::optional<QString> statusLabelOf(const AiAssistantMessageBodyInputs& inputs)
{
    if (inputs.streamingLabelOverride)
        return inputs.streamingLabelOverride;
    if (!inputs.display.streamingStatusLabel.trimmed().isEmpty())
        return inputs.display.streamingStatusLabel;
    return std::nullopt;
}

} // namespace

AiAssistantMessageBody::AiAssistantMessageBody(const AiMessageViewServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_layout(columnOf(this))
{
    // Each block is made the first time the message shows it: a completed
    // answer shows its text and its chrome, and never the status, the work
    // log or the streaming blocks most of them would carry hidden.
}

// The cache and the steps widget are made together, so a non-null m_statusCache means that
// m_statusSteps can be used too. The block starts hidden because only place() shows it.
AiStreamSubtreeCacheWidget* AiAssistantMessageBody::statusBlock()
{
    if (!m_statusCache) {
        m_statusCache = new AiStreamSubtreeCacheWidget(this);
        m_statusCache->hide();
        m_statusSteps = new AiStatusStepsWidget(m_statusCache);
        setInsetChild(m_statusCache, m_statusSteps);
    }
    return m_statusCache;
}

// Makes the log together with the trailer that carries the answer's summary below it. The trailer
// is built first because the log takes it as a constructor argument. Its top margin of 14 equals
// the gap that a summary without a log gets below the status steps.
AiStreamSubtreeCacheWidget* AiAssistantMessageBody::workLogBlock()
{
    if (!m_workLogCache) {
        m_trailer = new QWidget(this);
        auto* trailerLayout = columnOf(m_trailer);
        trailerLayout->setContentsMargins(0, 14, 0, 0);
        m_trailerSummaryCache = new AiStreamSubtreeCacheWidget(m_trailer);
        m_trailerSummary = new AiMarkdownSummaryWidget(m_trailerSummaryCache, nullptr, &m_services.diagrams);
        setInsetChild(m_trailerSummaryCache, m_trailerSummary);
        trailerLayout->addWidget(m_trailerSummaryCache);

        m_workLogCache = new AiStreamSubtreeCacheWidget(this);
        m_workLogCache->hide();
        m_workLog = new AiCollapsibleActivityLogWidget(
            {m_services.workspace, m_services.workLogExpansions, m_services.fileDiffs, m_services.diagrams}, m_trailer,
            m_workLogCache);
        m_workLogCache->setChild(m_workLog);
        // Passes the log's signal on as the body's own, so a listener need not know whether the
        // log has been made yet.
        connect(m_workLog, &AiCollapsibleActivityLogWidget::userLayoutChanged, this,
                &AiAssistantMessageBody::userLayoutChanged);
    }
    return m_workLogCache;
}

// The summary for a message without a work log. It is a separate widget from the one in the log's
// trailer, and placeLightBlocks fills one or the other.
AiStreamSubtreeCacheWidget* AiAssistantMessageBody::summaryBlock()
{
    if (!m_summaryCache) {
        m_summaryCache = new AiStreamSubtreeCacheWidget(this);
        m_summaryCache->hide();
        m_summary = new AiMarkdownSummaryWidget(m_summaryCache, nullptr, &m_services.diagrams);
        setInsetChild(m_summaryCache, m_summary);
    }
    return m_summaryCache;
}

// The cache's child is an empty column here; rebuildArtifacts fills it when the streaming form has
// something to show.
AiStreamSubtreeCacheWidget* AiAssistantMessageBody::artifactsBlock()
{
    if (!m_artifactsCache) {
        m_artifactsCache = new AiStreamSubtreeCacheWidget(this);
        m_artifactsCache->hide();
        m_artifactsCache->setChild(new QWidget(m_artifactsCache));
        columnOf(m_artifactsCache->child());
    }
    return m_artifactsCache;
}

QWidget* AiAssistantMessageBody::questionsBlock()
{
    if (!m_questions) {
        m_questions = new QWidget(this);
        m_questions->hide();
        columnOf(m_questions);
    }
    return m_questions;
}

// A plain widget and not a cache, since the completed form rebuilds its contents on each refresh
// that reaches it.
QWidget* AiAssistantMessageBody::heavyBlock()
{
    if (!m_heavy) {
        // Its blocks all stand at the inset: the column's margins give it.
        m_heavy = new QWidget(this);
        m_heavy->hide();
        columnOf(m_heavy)->setContentsMargins(AiAssistantMessageBody::inset, 0, AiAssistantMessageBody::inset, 0);
    }
    return m_heavy;
}

QWidget* AiAssistantMessageBody::stripBlock()
{
    if (!m_stripInset) {
        m_strip = new AiTurnProgressStrip(this);
        m_stripInset = insetBox(m_strip, this);
        m_stripInset->hide();
    }
    return m_stripInset;
}

// Lists only the caches made so far, so invalidating them does not create blocks. The trailer's
// summary has its own entry because it keeps its own fingerprint, apart from that of the log
// around it.
QList<AiStreamSubtreeCacheWidget*> AiAssistantMessageBody::caches() const
{
    QList<AiStreamSubtreeCacheWidget*> made;
    for (AiStreamSubtreeCacheWidget* cache :
         {m_statusCache, m_workLogCache, m_trailerSummaryCache, m_summaryCache, m_artifactsCache})
        if (cache)
            made << cache;
    return made;
}

// Steps found in the display win; otherwise they are built from the status label and the active
// plan. The plan goes in as a pointer into `inputs`, or null when there is none.
QList<AiStatusStep> AiAssistantMessageBody::statusStepsFor(const AiAssistantMessageBodyInputs& inputs)
{
    if (!inputs.display.statusSteps.isEmpty())
        return inputs.display.statusSteps;
    return AiCursorTurnPhaseHelper::buildStatusSteps(statusLabelOf(inputs),
                                                     inputs.activeTurnPlan ? &*inputs.activeTurnPlan : nullptr);
}

// While streaming, status information is enough to show the steps, even if all are finished. Once
// the turn has ended they stay only while the display does not report all of its steps finished,
// so a normally completed answer drops them.
bool AiAssistantMessageBody::showsStatusSteps(const AiAssistantMessageBodyInputs& inputs,
                                              const QList<AiStatusStep>& steps)
{
    const bool hasStatus = inputs.display.hasStatus() || !steps.isEmpty();
    return hasStatus && (inputs.isStreaming || !inputs.display.allStatusStepsFinished());
}

// An open thinking block counts while the display is streaming even if hasThinking() is still
// false, so the log can appear before there is any thinking to show.
bool AiAssistantMessageBody::showsWorkLog(const ParsedAiChatDisplay& display)
{
    return display.hasActivities() || display.hasTimeline() || (display.isStreaming && display.isThinkingBlockOpen)
           || display.hasThinking();
}

// The limits differ at the edge: text of exactly heavyContentChars or heavySummaryChars defers,
// but exactly heavyItemCount activities or timeline entries do not; one more does. A single
// diagram is enough. Streaming never defers, as that form does not use the heavy box.
bool AiAssistantMessageBody::defersHeavyChrome(const AiAssistantMessageBodyInputs& inputs)
{
    if (inputs.isStreaming)
        return false;
    const ParsedAiChatDisplay& display = inputs.display;
    return inputs.message.content.size() >= heavyContentChars || display.visibleSummary.size() >= heavySummaryChars
           || display.activities.size() > heavyItemCount || display.timeline.size() > heavyItemCount
           || !display.mermaidDiagrams.isEmpty();
}

// Decides only whether the heavy widgets are scheduled anew, not whether the body is refreshed.
// Activities and timeline are compared by count, so a change inside an entry leaves the body
// "same"; summary and thinking are compared in full.
bool AiAssistantMessageBody::isSameBody(const AiAssistantMessageBodyInputs& before,
                                        const AiAssistantMessageBodyInputs& after)
{
    if (before.message.uid != after.message.uid || before.isStreaming != after.isStreaming)
        return false;
    const ParsedAiChatDisplay& a = before.display;
    const ParsedAiChatDisplay& b = after.display;
    // Models are values here: equal content stands for the same object.
    return a.visibleSummary == b.visibleSummary && a.activities.size() == b.activities.size()
           && a.timeline.size() == b.timeline.size() && a.combinedThinking() == b.combinedThinking();
}

void AiAssistantMessageBody::setInputs(const AiAssistantMessageBodyInputs& inputs)
{
    // The comparisons need the old m_inputs, so they must come before the assignment below. On the
    // first call there is nothing to compare with, and it counts as a different message.
    const bool first = !m_hasInputs;
    const bool same = !first && isSameBody(m_inputs, inputs);
    // The fingerprints speak of one message in one form only.
    const bool otherBlocks =
        first || inputs.message.uid != m_inputs.message.uid || inputs.isStreaming != m_inputs.isStreaming;
    m_inputs = inputs;
    m_hasInputs = true;
    if (otherBlocks)
        for (AiStreamSubtreeCacheWidget* cache : caches())
            cache->invalidate();
    // For the same body the heavy state is left alone: a pending callback stays valid, and a box
    // that is ready is rebuilt by refresh at once. Toggling excludedFromContext alone therefore
    // updates the action row without the box dropping out for a while.
    if (!same)
        scheduleHeavyChrome();
    // Runs even for the same body, because isSameBody does not look at the plan, the live
    // sessions, the recovery or the context flag.
    refresh();
}

void AiAssistantMessageBody::scheduleHeavyChrome()
{
    // Taken before the early return, so callbacks from an earlier call go stale even when the new
    // inputs need no wait.
    const quint64 generation = m_heavyGeneration.next();
    m_heavyReady = !defersHeavyChrome(m_inputs);
    if (m_heavyReady)
        return;
    // The body may be destroyed before a callback runs; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<AiAssistantMessageBody> self(this);
    FrameScheduler::instance().addPostFrameCallback([self, generation] {
        if (!self || !self->m_heavyGeneration.isCurrent(generation))
            return;
        // The second callback is registered from inside the first, so the wait has two stages, and
        // each checks the generation again because new inputs may arrive between them. Until then
        // refresh lays out the light blocks alone.
        FrameScheduler::instance().addPostFrameCallback([self, generation] {
            if (!self || !self->m_heavyGeneration.isCurrent(generation) || self->m_heavyReady)
                return;
            self->m_heavyReady = true;
            self->refresh();
        });
    });
}

// Picks the summary widget now on show: the trailer's when the work log is shown, otherwise the
// separate one, and null without a summary. It goes by the names in m_shownBlocks, since both
// widgets may exist from earlier refreshes.
AiMarkdownSummaryWidget* AiAssistantMessageBody::summaryView() const
{
    if (m_shownBlocks.contains(QStringLiteral("summary")))
        return m_shownBlocks.contains(QStringLiteral("worklog")) ? m_trailerSummary : m_summary;
    return nullptr;
}

// Gives 0 for a block not made yet and for a name without a cache, such as "progress". The summary
// adds up two caches because it can move from the separate block into the log's trailer during a
// turn.
int AiAssistantMessageBody::rebuildCount(const QString& block) const
{
    const auto count = [](const AiStreamSubtreeCacheWidget* cache) { return cache ? cache->refreshCount() : 0; };
    if (block == QStringLiteral("status"))
        return count(m_statusCache);
    if (block == QStringLiteral("worklog"))
        return count(m_workLogCache);
    if (block == QStringLiteral("summary"))
        return count(m_trailerSummaryCache) + count(m_summaryCache);
    if (block == QStringLiteral("artifacts"))
        return count(m_artifactsCache);
    return 0;
}

// Takes the blocks out of the column and hides them without deleting them; they remain children of
// the body for reuse. A block that is not placed again stays hidden, which is how the heavy box
// disappears when streaming starts.
void AiAssistantMessageBody::clearLayout()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->hide();
        delete item;
    }
    m_shownBlocks.clear();
}

// Appends a block below those already placed, so the order of calls is the order on screen. An
// empty name records nothing; the heavy box uses that, because its blocks have entered their own
// names.
void AiAssistantMessageBody::place(QWidget* block, const QString& name, int gapAbove)
{
    if (gapAbove > 0)
        m_layout->addSpacing(gapAbove);
    m_layout->addWidget(block);
    showUnlaidOut(block);
    if (!name.isEmpty())
        m_shownBlocks << name;
}

void AiAssistantMessageBody::showUnlaidOut(QWidget* block) const
{
    // show() lays the block out at once, at whatever size it has; off screen
    // that is not the size it is painted at, and its texts would be shaped
    // for nothing. Its layout runs when the body shows, at the row's width.
    QLayout* layout = block->layout();
    // A layout that is already disabled also takes this way out, since the code below would end by
    // enabling it.
    if (isVisible() || !layout || !layout->isEnabled()) {
        block->show();
        return;
    }
    layout->setEnabled(false);
    block->show();
    layout->setEnabled(true);
}

void AiAssistantMessageBody::refresh()
{
    const QList<AiStatusStep> steps = statusStepsFor(m_inputs);
    const bool showStatus = showsStatusSteps(m_inputs, steps);
    const bool showLog = showsWorkLog(m_inputs.display);
    const bool leadIn = showStatus || m_inputs.display.hasActivities() || m_inputs.display.hasThinking();
    // Holds back painting while the column is emptied and filled, so the half-built state is not
    // drawn. It must be turned on again on the way out.
    setUpdatesEnabled(false);
    clearLayout();
    if (m_inputs.isStreaming)
        layOutStreaming(steps, showStatus, showLog, leadIn);
    else
        layOutCompleted(steps, showStatus, showLog, leadIn);
    setUpdatesEnabled(true);
}

void AiAssistantMessageBody::placeLightBlocks(const QList<AiStatusStep>& steps, bool showStatus, bool showLog,
                                              bool leadIn, bool streaming)
{
    const ParsedAiChatDisplay& display = m_inputs.display;
    const bool hasSummary = !display.visibleSummary.trimmed().isEmpty();
    const QString summaryPrint = AiStreamDisplayFastPath::summaryFingerprint(display);
    if (showStatus) {
        // The fingerprint has to cover what the callback reads from the display, or a change would
        // not reach the widget while streaming. Changes of message or streaming state are covered
        // separately, by setInputs invalidating the caches.
        statusBlock()->refreshIf(
            AiStreamDisplayFastPath::statusChromeFingerprint(display, steps, m_inputs.streamingLabelOverride),
            [&] { m_statusSteps->setInputs(steps, m_inputs.isStreaming); });
        place(m_statusCache, QStringLiteral("status"));
    }
    if (showLog) {
        workLogBlock()->refreshIf(AiStreamDisplayFastPath::activityLogFingerprint(display, m_inputs.liveCommandSessions),
                                  [&] {
                                      AiWorkLogInputs log;
                                      log.messageId = m_inputs.message.uid;
                                      log.timeline = display.timeline;
                                      log.activities = display.activities;
                                      log.combinedThinking = display.combinedThinking();
                                      log.liveCommandSessions = m_inputs.liveCommandSessions;
                                      log.thinkingInProgress = display.isStreaming && display.isThinkingBlockOpen;
                                      log.streaming = m_inputs.isStreaming;
                                      log.streamStart = m_inputs.streamStartedAt;
                                      log.summary = display.processLogCollapseSummary();
                                      m_workLog->setInputs(log);
                                  });
        // The trailer is kept between refreshes, so it has to be hidden again when the text has no
        // visible summary.
        m_trailer->setVisible(hasSummary);
        if (hasSummary)
            m_trailerSummaryCache->refreshIf(summaryPrint, [&] {
                m_trailerSummary->setInputs(display.visibleSummary, streaming);
            });
        place(m_workLogCache, QStringLiteral("worklog"), showStatus ? 6 : 0);
        // The trailer sits in the log and does not pass through place(), so its name is entered by
        // hand; summaryView() depends on it.
        if (hasSummary)
            m_shownBlocks << QStringLiteral("summary");
    } else if (hasSummary) {
        summaryBlock()->refreshIf(summaryPrint, [&] { m_summary->setInputs(display.visibleSummary, streaming); });
        // Without a log, leadIn comes down to whether the status is shown: 14 px below the status
        // steps, or 0 when the summary opens the message.
        place(m_summaryCache, QStringLiteral("summary"), leadIn ? 14 : 0);
    }
}

void AiAssistantMessageBody::layOutStreaming(const QList<AiStatusStep>& steps, bool showStatus, bool showLog,
                                             bool leadIn)
{
    const ParsedAiChatDisplay& display = m_inputs.display;
    placeLightBlocks(steps, showStatus, showLog, leadIn, true);
    if (display.hasDesignBrief() || display.hasReport() || display.hasMermaidDiagrams()) {
        // rebuildArtifacts deletes and remakes each widget, so the fingerprint keeps finished
        // diagrams and reports in place while other text streams in.
        artifactsBlock()->refreshIf(AiStreamDisplayFastPath::structuralArtifactsFingerprint(display),
                                    [&] { rebuildArtifacts(m_artifactsCache->child()); });
        place(m_artifactsCache, QStringLiteral("artifacts"));
    }
    // Called even without questions, so that cards from earlier inputs are removed. When there are
    // questions, it also ensures that m_questions exists before it is placed.
    rebuildQuestions();
    if (!display.questions.isEmpty())
        place(m_questions, QStringLiteral("question"));
    // Makes m_strip if needed, so this must precede setLabel.
    stripBlock();
    m_strip->setLabel(AiCursorTurnPhaseHelper::resolveStreamingStripLabel(display, m_inputs.isStreaming,
                                                                          m_inputs.streamingLabelOverride));
    place(m_stripInset, QStringLiteral("progress"), 8);
}

void AiAssistantMessageBody::layOutCompleted(const QList<AiStatusStep>& steps, bool showStatus, bool showLog,
                                             bool leadIn)
{
    // Only the streaming form keeps blocks on fingerprints.
    for (AiStreamSubtreeCacheWidget* cache : caches())
        cache->invalidate();
    placeLightBlocks(steps, showStatus, showLog, leadIn, false);
    // The light blocks are already in place; the callback from scheduleHeavyChrome sets
    // m_heavyReady and refreshes again.
    if (!m_heavyReady)
        return;
    heavyBlock();
    rebuildHeavy();
    place(m_heavy, {});
}

// The box has no side margins, so each artifact gets its own inset box. Diagrams have a gap on
// both sides: two in a row stand 10 + 10 = 20 px apart.
void AiAssistantMessageBody::rebuildArtifacts(QWidget* box)
{
    clearChildren(box);
    const ParsedAiChatDisplay& display = m_inputs.display;
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    if (display.hasDesignBrief())
        layout->addWidget(insetBox(new AiDesignBriefWidget(*display.designBrief), box));
    if (display.hasReport())
        layout->addWidget(insetBox(new AiReportWidget(*display.report), box));
    for (const QString& source : display.mermaidDiagrams) {
        auto* diagram = new AiMermaidDiagramWidget(AiMermaidDiagramInputs{}, &m_services.diagrams);
        diagram->setInputs(source, diagramMaxHeight);
        layout->addSpacing(diagramGap);
        layout->addWidget(insetBox(diagram, box));
        layout->addSpacing(diagramGap);
    }
}

void AiAssistantMessageBody::rebuildQuestions()
{
    const ParsedAiChatDisplay& display = m_inputs.display;
    // Unchanged questions keep their cards, so the stream's frequent refreshes do not replace a
    // card in use. The message id is compared as well because each card is tied to it: equal
    // questions in another message need new cards.
    if (display.questions == m_questionsShown && m_inputs.message.uid == m_questionsMessageId)
        return;
    questionsBlock();
    m_questionsShown = display.questions;
    m_questionsMessageId = m_inputs.message.uid;
    clearChildren(m_questions);
    auto* layout = static_cast<QVBoxLayout*>(m_questions->layout());
    for (const AiQuestionPrompt& question : display.questions) {
        layout->addSpacing(questionGap);
        layout->addWidget(insetBox(questionCard(m_services, m_inputs.message.uid, question), m_questions));
    }
}

void AiAssistantMessageBody::rebuildHeavy()
{
    clearChildren(m_heavy);
    // clearChildren has just deleted the old action row, and the conditions below may not make a
    // new one.
    m_actions = nullptr;
    const ParsedAiChatDisplay& display = m_inputs.display;
    auto* layout = static_cast<QVBoxLayout*>(m_heavy->layout());
    auto add = [&](QWidget* block, const QString& name, int gapAbove = 0, int gapBelow = 0) {
        if (gapAbove)
            layout->addSpacing(gapAbove);
        // Brings in widgets made without a parent; for those already made in m_heavy, setParent
        // changes nothing.
        block->setParent(m_heavy);
        layout->addWidget(block);
        if (gapBelow)
            layout->addSpacing(gapBelow);
        // One entry for each widget, so two diagrams enter "diagram" twice.
        m_shownBlocks << name;
    };
    if (display.hasDesignBrief())
        add(new AiDesignBriefWidget(*display.designBrief), QStringLiteral("designBrief"));
    if (display.hasReport())
        add(new AiReportWidget(*display.report), QStringLiteral("report"));
    for (const QString& source : display.mermaidDiagrams) {
        auto* diagram = new AiMermaidDiagramWidget(AiMermaidDiagramInputs{}, &m_services.diagrams);
        diagram->setInputs(source, diagramMaxHeight);
        add(diagram, QStringLiteral("diagram"), diagramGap, diagramGap);
    }
    if (m_inputs.criticResult && m_inputs.criticResult->hasIssues())
        add(new AiCriticFindingsCard(*m_inputs.criticResult), QStringLiteral("critic"), 10);
    for (const AiQuestionPrompt& question : display.questions)
        add(questionCard(m_services, m_inputs.message.uid, question), QStringLiteral("question"), questionGap);
    const bool hasContent = !m_inputs.message.content.trimmed().isEmpty();
    // Made in the box they are placed in: a widget made without a parent
    // posts itself a polish request, and each post wakes the event loop.
    if (hasContent)
        add(new AiPlanCanvasWidget(m_inputs.message.uid, m_services.planHost, &m_services.diagrams, m_heavy),
            QStringLiteral("plan"), 8);
    const bool hasRecovery = m_inputs.interruptedRecovery.has_value();
    // A recovery shows the action row even for an empty answer and whatever showCompletedActions
    // says. Without one, the row needs both that flag and text that is not blank.
    if (hasRecovery || (m_inputs.showCompletedActions && hasContent)) {
        m_actions = new AiAssistantMessageActions(m_services.actions, m_inputs.message.uid, m_inputs.message.content,
                                                  m_inputs.message.createdAt, m_inputs.excludedFromContext,
                                                  m_inputs.onToggleContext, m_inputs.interruptedRecovery, m_heavy);
        // With text, the plan widget stands above and the row needs no gap. A failed turn without
        // text has no plan widget, so the row brings its own 8 px.
        add(m_actions, QStringLiteral("actions"), !hasContent && hasRecovery ? 8 : 0);
    }
    // Feedback is offered only on an answer with text and no recovery, so a failed turn ends with
    // its recovery row.
    if (m_inputs.showCompletedActions && hasContent && !hasRecovery)
        add(new AiResponseFeedbackWidget(m_services.feedback, m_inputs.message.uid, m_heavy), QStringLiteral("feedback"));
}
