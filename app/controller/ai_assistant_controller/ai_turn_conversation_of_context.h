#pragma once
// The turn start's view of a chat's conversation: the conversation context
// (edited files, working memory, recent turns, summary, history file) and the
// agent run (which chats start a fresh agent). Called inside work bound to the
// chat, so the context's bound-chat reads are that chat's.

#include "controller/ai_assistant_controller/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/ai_turn_start_neighbours.h"

class AiTurnConversationOfContext final : public AiTurnConversation {
public:
    AiTurnConversationOfContext(AiAssistantConversationContext& context, AiAssistantAgentRun& run)
        : m_context(context), m_run(run)
    {
    }

    QStringList chatEditedFilePaths(const QString& chatId) override { return m_context.editedFilePathsForChat(chatId); }
    std::optional<QString> workingMemorySection(const QString&) override
    {
        return m_context.workingMemoryForAgentPrompt();
    }
    QList<AiRecentTurn> recentConversationTurns(const QString&) override
    {
        QList<AiRecentTurn> turns;
        for (const AiConversationTurn& turn : m_context.conversationTurnsFromContextWindow())
            turns.append(AiRecentTurn{turn.content, turn.role});
        return turns;
    }
    std::optional<QString> conversationSummary(const QString&) override
    {
        return m_context.conversationSummaryForAgentPrompt();
    }
    std::optional<QString> conversationHistoryPath(const QString&) override
    {
        return m_context.conversationHistoryPathForAgentPrompt();
    }
    // No agent id outlives its turn yet: each turn's own run names it.
    std::optional<QString> rememberedAgentId(const QString&) override { return std::nullopt; }
    bool startsFreshAgent(const QString& chatId) override { return m_run.forceFreshAgentChatIds().contains(chatId); }

private:
    AiAssistantConversationContext& m_context;
    AiAssistantAgentRun& m_run;
};
