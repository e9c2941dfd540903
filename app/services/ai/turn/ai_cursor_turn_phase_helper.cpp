// The phase label of a turn and its plan's to-dos as status steps, merged with the steps the agent reports.
#include "services/ai/turn/ai_cursor_turn_phase_helper.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/core/ai_turn_plan.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "kernels/js/js_text.h"

#include <QSet>

namespace {

// An absent label and a label of nothing but whitespace both come out as an empty string, so the
// predicates below can test for emptiness once and never need to look at the optional itself.
QString trimmedLabel(const std::optional<QString>& label)
{
    return label ? jsTrim(*label) : QString();
}

// The comparison is case-sensitive. It serves labels with a variable tail, such as "Running: "
// followed by a command, which a fixed set of whole labels cannot hold.
bool startsWithAny(const QString& label, std::initializer_list<const char16_t*> prefixes)
{
    for (const char16_t* prefix : prefixes) {
        if (label.startsWith(QString::fromUtf16(prefix)))
            return true;
    }
    return false;
}

} // namespace

// No phase at all counts as planning, so the to-dos of a turn that has not named a phase yet are
// shown as pending rather than with the first one active.
bool AiCursorTurnPhaseHelper::isPlanningPhase(const std::optional<QString>& phase)
{
    const QString label = trimmedLabel(phase);
    return label.isEmpty() || label == u"Planning turn…";
}

bool AiCursorTurnPhaseHelper::isBeforeExecute(const std::optional<QString>& phase)
{
    static const QSet<QString> labels = {QStringLiteral("Tasks ready…"), QStringLiteral("Resolving context & skills…"),
                                         QStringLiteral("Choosing skills…"), QStringLiteral("Loading Orvane standards…")};
    const QString label = trimmedLabel(phase);
    // The prefix covers "Pre-verify…" as well as labels that carry more text after the word, while
    // the other labels must match in full, including the "…" character.
    return labels.contains(label) || label.startsWith(u"Pre-verify");
}

bool AiCursorTurnPhaseHelper::isAfterExecute(const std::optional<QString>& phase)
{
    static const QSet<QString> labels = {QStringLiteral("LLM critic review…"), QStringLiteral("Reviewing turn…"),
                                         QStringLiteral("Finishing…")};
    const QString label = trimmedLabel(phase);
    return labels.contains(label) || label.startsWith(u"Post-verify");
}

// The phase alone sets the flags; nothing here knows which to-do the agent has really reached.
// With three to-dos, "Tasks ready…" leaves all of them pending, "Executing…" makes index 0 active
// and leaves 1 and 2 pending, and "Finishing…" marks all three done.
AiStatusStep AiCursorTurnPhaseHelper::todoStep(int index, const QString& label, const std::optional<QString>& phase)
{
    AiStatusStep step;
    step.label = label;
    if (isPlanningPhase(phase) || isBeforeExecute(phase))
        return step;
    if (isAfterExecute(phase)) {
        step.done = true;
        return step;
    }
    // A label that belongs to neither the phases before nor those after execution lands here,
    // including unknown ones, so a new phase label acts like "Executing…" until it is added to one
    // of the sets.
    step.active = index == 0;
    return step;
}

// A null plan is allowed and gives an empty list, which the merge below takes as "no plan steps".
QList<AiStatusStep> AiCursorTurnPhaseHelper::buildStatusSteps(const std::optional<QString>& phase,
                                                              const AiTurnPlan* plan)
{
    QList<AiStatusStep> steps;
    if (!plan)
        return steps;
    for (int i = 0; i < plan->todo.size(); ++i)
        steps.append(todoStep(i, plan->todo.at(i), phase));
    return steps;
}

// The agent's reported steps are the base and the plan's steps stand in when none were reported. A
// closing phase then overrides all flags, a running phase or explicit progress leads to
// reconciliation with the activities, and in the early phases the plan's list is preferred.
QList<AiStatusStep> AiCursorTurnPhaseHelper::mergeOrchestrationStatusSteps(const QList<AiActivityItem>& items,
                                                                           bool isStreaming,
                                                                           const QList<AiStatusStep>& reported,
                                                                           const std::optional<QString>& phase,
                                                                           const AiTurnPlan* plan)
{
    const QList<AiStatusStep> planSteps = buildStatusSteps(phase, plan);
    const bool explicitProgress = !reported.isEmpty() && hasExplicitTodoProgress(reported);
    QList<AiStatusStep> steps = reported;
    if (steps.isEmpty() && !planSteps.isEmpty())
        steps = planSteps;
    if (steps.isEmpty())
        return {};
    // Once the turn is past execution each step is closed, even one the agent left active. Both
    // flags are written so that no step ends up done and active at once, and the early return
    // keeps the activities from changing them again.
    if (isAfterExecute(phase)) {
        for (AiStatusStep& step : steps) {
            step.done = true;
            step.active = false;
        }
        return steps;
    }
    if (explicitProgress || (!isPlanningPhase(phase) && !isBeforeExecute(phase)))
        return AiChatDisplayHelper::reconcileStatusWithActivities(steps, items, isStreaming);
    // Reached just in a planning or pre-execution phase without explicit progress. If the agent
    // reported two plain steps and the plan has three to-dos, the three pending to-dos are
    // returned and the reported two are dropped.
    return planSteps.isEmpty() ? steps : planSteps;
}

// One step with progress is enough, and an empty list gives false.
bool AiCursorTurnPhaseHelper::hasExplicitTodoProgress(const QList<AiStatusStep>& steps)
{
    return std::any_of(steps.cbegin(), steps.cend(), [](const AiStatusStep& step) { return step.hasProgress(); });
}

bool AiCursorTurnPhaseHelper::isInternalPhaseLabel(const std::optional<QString>& label)
{
    static const QSet<QString> labels = {
        QStringLiteral("Routing mode…"),       QStringLiteral("Preparing turn…"),
        QStringLiteral("Syncing context…"),    QStringLiteral("Scanning workspace…"),
        QStringLiteral("Preparing…"),          QStringLiteral("Planning turn…"),
        QStringLiteral("Tasks ready…"),        QStringLiteral("Resolving context & skills…"),
        QStringLiteral("Choosing skills…"),    QStringLiteral("Loading Orvane standards…"),
        QStringLiteral("Pre-verify…"),         QStringLiteral("Executing…"),
        QStringLiteral("Running agent…"),      QStringLiteral("Post-verify…"),
        QStringLiteral("LLM critic review…"),  QStringLiteral("Reviewing turn…"),
        QStringLiteral("Finishing…"),          QStringLiteral("Sending…"),
        QStringLiteral("Uploading files…"),
    };
    const QString trimmed = trimmedLabel(label);
    // An empty label is not internal, although isPlanningPhase accepts it, so the two predicates
    // cannot be swapped for each other.
    if (trimmed.isEmpty())
        return false;
    return labels.contains(trimmed) ||
           startsWithAny(trimmed, {u"Pre-verify", u"Post-verify", u"Running:", u"Done:", u"Failed:", u"Status:", u"Task:"});
}

// This set and the internal one overlap without one containing the other: "Thinking…" and "Tools:"
// labels are accepted here but are not internal, while "Finishing…" is internal but no agent run.
bool AiCursorTurnPhaseHelper::isAgentRunLabel(const std::optional<QString>& label)
{
    static const QSet<QString> labels = {QStringLiteral("Executing…"), QStringLiteral("Running agent…"),
                                         QStringLiteral("Thinking…")};
    const QString trimmed = trimmedLabel(label);
    return labels.contains(trimmed)
           || startsWithAny(trimmed, {u"Running:", u"Done:", u"Failed:", u"Status:", u"Task:", u"Tools:"});
}

bool AiCursorTurnPhaseHelper::isOutgoingPrepLabel(const std::optional<QString>& label)
{
    static const QSet<QString> labels = {QStringLiteral("Routing mode…"), QStringLiteral("Preparing turn…"),
                                         QStringLiteral("Syncing context…"), QStringLiteral("Scanning workspace…"),
                                         QStringLiteral("Preparing…")};
    return labels.contains(trimmedLabel(label));
}

bool AiCursorTurnPhaseHelper::isHiddenFromTurnPhaseUi(const QString& label)
{
    const QString trimmed = jsTrim(label);
    if (trimmed == u"Syncing context…" || trimmed == u"Executing…")
        return true;
    // The lower-case comparison also catches spellings with three plain dots, such as
    // "EXECUTING...". "Syncing context…" is hidden just in its exact form above.
    const QString lower = trimmed.toLower();
    return lower == u"executing..." || lower == u"executing…";
}

bool AiCursorTurnPhaseHelper::isTransportLiveLabel(const std::optional<QString>& label)
{
    static const QSet<QString> labels = {QStringLiteral("Reconnecting…"), QStringLiteral("Catching up…"),
                                         QStringLiteral("Still working…"), QStringLiteral("Resuming…"),
                                         QStringLiteral("Waiting for agent…")};
    return labels.contains(trimmedLabel(label));
}

QString AiCursorTurnPhaseHelper::displayPhaseLabel(const QString& label)
{
    const QString trimmed = jsTrim(label);
    // The conditional operator binds more loosely than ||, so either an empty or a hidden label
    // selects the placeholder.
    return trimmed.isEmpty() || isHiddenFromTurnPhaseUi(trimmed) ? QStringLiteral("Working…") : trimmed;
}

std::optional<QString> AiCursorTurnPhaseHelper::headerPhaseLabel(const std::optional<QString>& label)
{
    const QString trimmed = trimmedLabel(label);
    if (trimmed.isEmpty() || isHiddenFromTurnPhaseUi(trimmed))
        return std::nullopt;
    return trimmed;
}

QList<AiActivityItem> AiCursorTurnPhaseHelper::prepActivitiesFor(const QString& label)
{
    if (jsTrim(label) != u"Scanning workspace…")
        return {};
    AiExploreActivity scan;
    scan.label = QStringLiteral("Scanning workspace for relevant files");
    scan.kind = AiExploreKind::glob;
    return {AiActivityItem::fromExplore(scan)};
}

// Calling this again on its own result does not pile up placeholders, because the earlier one is
// an explore entry and is filtered out first. Real explore entries go as well, while entries of
// other kinds keep their order.
QList<AiActivityItem> AiCursorTurnPhaseHelper::mergePrepActivities(const QList<AiActivityItem>& activities,
                                                                   const QString& label)
{
    const QList<AiActivityItem> prep = prepActivitiesFor(label);
    if (prep.isEmpty())
        return activities;
    QList<AiActivityItem> merged;
    for (const AiActivityItem& item : activities)
        if (item.kind() != AiActivityKind::explore)
            merged.append(item);
    // Being last matters: resolveStreamingStripLabel looks at the last activity, so a streaming
    // message with this placeholder reads "Exploring…" unless an earlier rule applies.
    merged.append(prep);
    return merged;
}

QString AiCursorTurnPhaseHelper::resolveStreamingStripLabel(const ParsedAiChatDisplay& display,
                                                            bool isStreamingMessage,
                                                            const std::optional<QString>& phaseLabel)
{
    const QString phase = trimmedLabel(phaseLabel);
    // Tested before the display is looked at, so a connection state such as "Reconnecting…" is not
    // covered up by thinking or by activities left from before.
    if (isTransportLiveLabel(phase))
        return phase;
    const bool openThinking = display.isStreaming && display.isThinkingBlockOpen;
    if (openThinking)
        return QStringLiteral("Thinking");
    if (display.hasThinking() && isStreamingMessage && display.activities.isEmpty())
        return QStringLiteral("Thinking");
    // Just the newest activity counts here. A file search followed by a command no longer reads as
    // exploring and falls through to the command rule.
    if (isStreamingMessage && !display.activities.isEmpty()
        && display.activities.last().kind() == AiActivityKind::explore)
        return QStringLiteral("Exploring…");
    // Every activity is searched, not just the last, and isStreamingMessage plays no part. The
    // kind is tested before command() is dereferenced.
    for (const AiActivityItem& item : display.activities)
        if (item.kind() == AiActivityKind::command && item.command()->isRunning)
            return QStringLiteral("Running command…");
    // A hidden phase such as "Executing…" is skipped here, which lets the display's own status
    // show in its place.
    if (!phase.isEmpty() && !isHiddenFromTurnPhaseUi(phase))
        return phase;
    const QString status = jsTrim(display.streamingStatusLabel);
    if (!status.isEmpty() && !isHiddenFromTurnPhaseUi(status))
        return status;
    // The earlier thinking rules need an open block or a streaming message without activities.
    // This one catches the remaining displays with thinking once no phase or status is left to
    // show.
    if (display.hasThinking())
        return QStringLiteral("Thinking");
    if (!display.activities.isEmpty() || isStreamingMessage)
        return QStringLiteral("Working…");
    return QStringLiteral("Planning turn…");
}
