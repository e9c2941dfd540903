#pragma once
// The modes of an agent turn, in this order. An effective mode is never auto.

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
QString modeSuggestionNotice();
} // namespace AiAgentModeX
