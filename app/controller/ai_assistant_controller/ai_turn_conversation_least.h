#pragma once
// Least form of a chat's conversation context for the task message, until
// the edited files, working memory, recent turns, summary and history file
// reach the assistant: none of them is known, no agent id is remembered
// beyond the turn's own, and the agent run says which chats start a fresh
// agent.

#include "controller/ai_assistant_controller/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/ai_turn_start_neighbours.h"

class AiTurnConversationLeast final : public AiTurnConversation {
public:
    explicit AiTurnConversationLeast(AiAssistantAgentRun& run) : m_run(run) {}

    QStringList chatEditedFilePaths(const QString&) override { return {}; }
    std::optional<QString> workingMemorySection(const QString&) override { return std::nullopt; }
    QList<AiRecentTurn> recentConversationTurns(const QString&) override { return {}; }
    std::optional<QString> conversationSummary(const QString&) override { return std::nullopt; }
    std::optional<QString> conversationHistoryPath(const QString&) override { return std::nullopt; }
    std::optional<QString> rememberedAgentId(const QString&) override { return std::nullopt; }
    bool startsFreshAgent(const QString& chatId) override { return m_run.forceFreshAgentChatIds().contains(chatId); }

private:
    AiAssistantAgentRun& m_run;
};
