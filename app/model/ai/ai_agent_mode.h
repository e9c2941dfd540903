#pragma once
// The composer's agent modes and reasoning efforts, with their stored ids.

#include "services/ai/ai_agent_mode.h"
#include "services/ai/ai_model_effort.h"

#include <QString>

namespace AiModelEffortX {
QString name(AiModelEffort effort);
// "low", "high", "extraHigh" or "xhigh", "max"; medium for anything else.
AiModelEffort fromId(const QString& id);
} // namespace AiModelEffortX
