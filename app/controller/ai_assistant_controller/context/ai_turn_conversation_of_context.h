#pragma once
// The turn start's view of a chat's conversation: the conversation context
// (edited files, working memory, recent turns, summary, history file), the
// stream events (the agent id remembered for the chat) and the agent run
// (which chats start a fresh agent). Called inside work bound to the chat, so
// the context's bound-chat reads are that chat's.

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"

class AiTurnConversationOfContext final : public AiTurnConversation {
public:
    AiTurnConversationOfContext(AiAssistantConversationContext& context, AiAssistantStreamEvents& events,
                                AiAssistantAgentRun& run)
        : m_context(context), m_events(events), m_run(run)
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
    std::optional<QString> rememberedAgentId(const QString& chatId) override
    {
        return m_events.rememberedAgentIdWithHistory(chatId);
    }
    bool startsFreshAgent(const QString& chatId) override { return m_run.forceFreshAgentChatIds().contains(chatId); }

private:
    AiAssistantConversationContext& m_context;
    AiAssistantStreamEvents& m_events;
    AiAssistantAgentRun& m_run;
};
