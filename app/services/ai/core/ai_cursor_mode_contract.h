#pragma once
// What an agent turn's effective mode tells the agent and how its run is set
// up: the SDK mode, the instruction that opens the task message, the
// answer-only and post-turn switches, and the subagent definitions. Also reads
// a plan body or a requested mode switch back out of tool calls and answers.

#include "model/ai/ai_agent_mode.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QVariant>

#include <optional>

struct AiCursorModeContract {
    AiAgentMode mode = AiAgentMode::agent;
    QString sdkMode;
    bool answerOnly = false;
    bool runsHarnessCritic = false;
    bool revertsUnauthorizedWrites = false;
    bool includeSubagentDefs = false;
    bool autoReview = false;
    QString instruction;

    // Auto (and anything that reads as no mode) gives the Agent contract.
    static AiCursorModeContract forEffectiveMode(AiAgentMode mode);
    // "explore", "generalPurpose", "explorer", "worker", in this order.
    static nlohmann::ordered_json cursorSubagentDefinitions();
    static std::optional<QString> planBodyFromAssistantResponse(const QString& text);
    static std::optional<QString> planBodyFromToolCall(const QVariant& args, const QVariant& result,
                                                       const QString& toolName);
    // "plan", "agent" or the requested value as sent (lower-cased).
    static std::optional<QString> switchModeTargetFromToolCall(const QVariant& args, const QVariant& result,
                                                               const QString& toolName);

    bool operator==(const AiCursorModeContract&) const = default;
};
