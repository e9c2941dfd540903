#pragma once
// The composer's agent modes and reasoning efforts, with their stored ids.

#include <QString>

enum class AiAgentMode { autoMode, agent, plan, debug, multitask, ask };
#include "utils/helper/ai/ai_model_effort.h"

namespace AiAgentModeX {
QString id(AiAgentMode mode);
// The mode with that id; auto for anything else.
AiAgentMode fromId(const QString& id);
} // namespace AiAgentModeX

namespace AiModelEffortX {
QString name(AiModelEffort effort);
// "low", "high", "extraHigh" or "xhigh", "max"; medium for anything else.
AiModelEffort fromId(const QString& id);
} // namespace AiModelEffortX
