#pragma once
// The composer's agent modes and reasoning efforts, with their stored ids.
// The modes of an agent turn come in the order below; an effective mode is
// never auto.

#include "model/ai/ai_model_effort.h"

#include <QString>

#include <optional>

enum class AiAgentMode { autoMode, agent, plan, debug, multitask, ask };

namespace AiAgentModeX {
// The stored and sent name of a mode.
QString id(AiAgentMode mode);
QString label(AiAgentMode mode);
// The line under the label in the composer's mode menu.
QString hint(AiAgentMode mode);
// Exact, case-sensitive match of an id; anything else is auto.
AiAgentMode fromId(const std::optional<QString>& id);
// Lenient read of a stored effective mode: blank or "auto" in any case is agent.
AiAgentMode fromEffectiveId(const QString& id);
QString autoSwitchNotice(bool fromAuto, AiAgentMode previous, AiAgentMode next);
// The mode writes into the project (agent, debug, multitask).
inline bool appliesProjectArtifacts(AiAgentMode mode)
{
    return mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
}
QString modeSuggestionNotice();
} // namespace AiAgentModeX

namespace AiModelEffortX {
QString name(AiModelEffort effort);
// "low", "high", "extraHigh" or "xhigh", "max"; medium for anything else.
AiModelEffort fromId(const QString& id);
} // namespace AiModelEffortX
