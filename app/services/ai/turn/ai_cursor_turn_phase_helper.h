#pragma once
// The phase label of a turn ("Planning turn…", "Executing…", …) and its plan's
// to-dos as status steps, merged with the steps the agent reports itself.
// Labels end with the single character "…".

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_status_step.h"

#include <QList>
#include <QString>

#include <optional>

struct AiTurnPlan;
struct ParsedAiChatDisplay;

class AiCursorTurnPhaseHelper {
public:
    static QList<AiStatusStep> buildStatusSteps(const std::optional<QString>& phase, const AiTurnPlan* plan);
    static QList<AiStatusStep> mergeOrchestrationStatusSteps(const QList<AiActivityItem>& items, bool isStreaming,
                                                             const QList<AiStatusStep>& reported,
                                                             const std::optional<QString>& phase,
                                                             const AiTurnPlan* plan);
    static bool hasExplicitTodoProgress(const QList<AiStatusStep>& steps);
    static bool isInternalPhaseLabel(const std::optional<QString>& label);
    static bool isOutgoingPrepLabel(const std::optional<QString>& label);
    // The phase in which the agent itself runs and writes its reply
    // ("Executing…", "Running agent…", "Thinking…"), and the status of the
    // agent's own steps in it ("Running: …", "Done: …", "Failed: …",
    // "Status: …", "Task: …", and "Tools: N", the agent's start, which stays
    // while a reply without tool calls is written).
    static bool isAgentRunLabel(const std::optional<QString>& label);

    // --- What the message strip and the chat header show ------------------------
    // "Syncing context…" and "Executing…" (also "executing..." in any letter
    // case) are never shown as a phase.
    static bool isHiddenFromTurnPhaseUi(const QString& label);
    // Reconnecting, catching up, still working, resuming, waiting for the agent.
    static bool isTransportLiveLabel(const std::optional<QString>& label);
    // The trimmed label, or "Working…" for an empty or hidden one.
    static QString displayPhaseLabel(const QString& label);
    // The trimmed label, or none (the header shows no phase).
    static std::optional<QString> headerPhaseLabel(const std::optional<QString>& label);
    // The placeholder work-log entry of "Scanning workspace…", else nothing.
    static QList<AiActivityItem> prepActivitiesFor(const QString& label);
    // The activities without their explore entries, then the placeholder,
    // when the label has one; else the activities unchanged.
    static QList<AiActivityItem> mergePrepActivities(const QList<AiActivityItem>& activities, const QString& label);
    // The first rule that applies: a transport label; thinking; exploring; a
    // running command; the phase; the display's own status; thinking; else
    // "Working…" or "Planning turn…".
    static QString resolveStreamingStripLabel(const ParsedAiChatDisplay& display, bool isStreamingMessage,
                                              const std::optional<QString>& phaseLabel);

    static AiStatusStep todoStep(int index, const QString& label, const std::optional<QString>& phase);
    static bool isPlanningPhase(const std::optional<QString>& phase);
    static bool isBeforeExecute(const std::optional<QString>& phase);
    static bool isAfterExecute(const std::optional<QString>& phase);
};
