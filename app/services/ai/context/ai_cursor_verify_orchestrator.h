#pragma once
// The task message of an agent turn: the mode instruction, the standing rules
// for user-visible wording, the optional context sections, the recent
// conversation, the turn plan, the working contract and, last, the request.

#include "services/ai/core/ai_turn_plan.h"

#include <QList>
#include <QString>

#include <optional>

struct AiRecentTurn {
    QString content;
    // "User" or "Assistant".
    QString role;
};

struct AiCursorTaskMessageOptions {
    bool answerOnly = false;
    std::optional<QString> conversationHistoryPath;
    std::optional<QString> conversationSummary;
    std::optional<QString> harnessResumeSection;
    std::optional<QString> ideTerminalSessionsSection;
    // Confidential standards text: it reaches the agent only in this message.
    std::optional<QString> orvanePrivateContext;
    std::optional<QString> modeInstruction;
    QList<AiRecentTurn> recentTurns;
    std::optional<QString> referenceLookupSection;
    bool stickyAgentFollowUp = false;
    std::optional<AiTurnPlan> turnPlan;
    std::optional<QString> workingMemorySection;
};

namespace AiCursorVerifyOrchestrator {
QString buildUserTaskMessage(int contextBudget, const QString& userRequest, const AiCursorTaskMessageOptions& options = {});
// The task message's last section: the user's request under its heading.
QString userRequestSection(const QString& userRequest);
QString formatRecentConversationSection(const QList<AiRecentTurn>& recentTurns, int charCapPerTurn);
// 6000 from 128000 tokens, 4000 from 64000, 2400 from 32000, else 1200.
int recentTurnCharCap(int contextBudget);
QString brandRulesText();
} // namespace AiCursorVerifyOrchestrator
