#pragma once
// Picks the mode each turn runs in when the composer is on auto. Only lengths
// and regular expressions: routing never waits and never calls a model.

#include "model/ai/ai_agent_mode.h"

#include <QString>

#include <optional>

struct AiTurnModeRouteResult {
    AiAgentMode effectiveMode = AiAgentMode::agent;
    bool needsTurnPlan = false;
    bool replyDirectly = true;
    bool continuesPriorWork = true;
    QString reason;

    static AiTurnModeRouteResult pinned(AiAgentMode mode);
    static AiTurnModeRouteResult fallback(std::optional<AiAgentMode> mode);
    // The JSON text the controller logs after "AiTurnModeRouter: ".
    QString toString() const;
};

// Token usage of a routing model call. Routing calls none, so it stays empty.
struct AiTurnModeRouteUsage {
    int inputTokens = 0;
    int outputTokens = 0;
    bool isEmpty() const { return inputTokens == 0 && outputTokens == 0; }
};

struct AiTurnModeRouteOutcome {
    AiTurnModeRouteResult route;
    AiTurnModeRouteUsage usage;
};

class AiTurnModeRouter {
public:
    static AiTurnModeRouteOutcome route(bool hasAnalyzerErrors, AiAgentMode composerMode, bool hasAttachments,
                                        std::optional<AiAgentMode> stickyMode, const QString& userMessage);
    static AiTurnModeRouteResult heuristicFallback(bool hasAnalyzerErrors, std::optional<AiAgentMode> stickyMode,
                                                   const QString& userMessage);
};

namespace AiTurnCostFastPath {
std::optional<AiTurnModeRouteResult> tryRoute(bool hasAnalyzerErrors, AiAgentMode composerMode, bool hasAttachments,
                                              std::optional<AiAgentMode> stickyMode, const QString& userMessage);
AiAgentMode previewEffectiveMode(AiAgentMode composerMode, std::optional<AiAgentMode> stickyMode);
} // namespace AiTurnCostFastPath
