#pragma once
// What an agent model's thinking parameter allows (a switch, effort levels),
// and the model parameters of one run from the composer's settings.

#include "services/ai/models/ai_cursor_turn_model_params.h"
#include "model/ai/ai_model_effort.h"

#include <QList>
#include <QString>
#include <QStringList>

struct AiModelOption;
struct CursorModelParameter;

struct CursorModelThinkingCapabilities {
    // Thinking can be switched on and off.
    bool supportsThinkingToggle = false;
    // The model always thinks; only its effort can be chosen.
    bool thinkingAlwaysOn = false;
    // In the definition's order, without repeats.
    QList<AiModelEffort> effortLevels;

    static CursorModelThinkingCapabilities none() { return {}; }
    static CursorModelThinkingCapabilities toggleOnly() { return {true, false, {}}; }

    bool operator==(const CursorModelThinkingCapabilities&) const = default;
};

namespace CursorModelThinkingHelper {
CursorModelThinkingCapabilities capabilitiesFor(const AiModelOption& option);
// The same, from the agent model id alone.
CursorModelThinkingCapabilities capabilitiesForAgentModel(const QString& agentModelId);
bool supportsThinkingToggle(const AiModelOption& option);
// Two or more effort levels.
bool supportsEffort(const AiModelOption& option);
QList<AiModelEffort> effortLevelsFromApiValues(const QStringList& values);
// The effort as the sidecar spells it ("xhigh" for extra high).
QString apiNameFor(AiModelEffort effort);
// The value that turns thinking off: the nearest value to the first off word
// that is not "true", else the lowest value.
std::optional<QString> offValue(const CursorModelParameter& parameter);
} // namespace CursorModelThinkingHelper

namespace AiCursorTurnModelParamsResolver {
// The analyzer flag, the mode, the plan and the message take no part in the
// result; they are kept so every caller passes the same turn context.
// `thinkingOn` under MAX mode is whether MAX mode forces thinking.
AiCursorTurnModelParams resolve(bool hasAnalyzerErrors, const QString& effectiveMode, bool fastModeOn, bool maxModeOn,
                                const QString& agentModelId, const QString& turnPlan, AiModelEffort effort,
                                const QString& userMessage, bool thinkingOn);
} // namespace AiCursorTurnModelParamsResolver
