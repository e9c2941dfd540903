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

class AiCursorTurnPhaseHelper {
public:
    static QList<AiStatusStep> buildStatusSteps(const std::optional<QString>& phase, const AiTurnPlan* plan);
    static QList<AiStatusStep> mergeOrchestrationStatusSteps(const QList<AiActivityItem>& items, bool isStreaming,
                                                             const QList<AiStatusStep>& reported,
                                                             const std::optional<QString>& phase,
                                                             const AiTurnPlan* plan);
    static bool hasExplicitTodoProgress(const QList<AiStatusStep>& steps);
    // The phase label as the streaming row shows it ("Working…" for a blank one).
    static QString displayPhaseLabel(const std::optional<QString>& label);
    // The label of the streaming row's progress strip.
    static QString resolveStreamingStripLabel(const struct ParsedAiChatDisplay& display, bool isStreaming,
                                              const std::optional<QString>& labelOverride);
    static bool isInternalPhaseLabel(const std::optional<QString>& label);
    static bool isOutgoingPrepLabel(const std::optional<QString>& label);
    // While the workspace is scanned, one explore row stands for the explore
    // rows; other labels leave the rows as they are.
    static QList<AiActivityItem> mergePrepActivities(const QList<AiActivityItem>& activities, const QString& label);

    static AiStatusStep todoStep(int index, const QString& label, const std::optional<QString>& phase);
    static bool isPlanningPhase(const std::optional<QString>& phase);
    static bool isBeforeExecute(const std::optional<QString>& phase);
    static bool isAfterExecute(const std::optional<QString>& phase);
};
