#pragma once
// The context window as the other pieces reach it: the turn's preparation
// (cache drops, compaction before a send, the usage report), the context
// budget's usage source, and the chat list's usage side, which the window
// and the budget share (a chat's stored usage fills both).

#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"
#include "controller/ai_assistant_controller/context/ai_context_budget_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"

class AiAssistantContextWindow;
class AiAssistantChatParts;
class AiAssistantContextParts;

// One object for the three: each interface is what one piece needs of the
// window (and, for a chat's stored usage, of the budget too).
class AiContextWindowOfAssistant final : public AiOutgoingContextSide,
                                         public AiContextBudgetSource,
                                         public AiChatUsageSide {
public:
    AiContextWindowOfAssistant(AiAssistantChatParts& chatParts, AiAssistantContextParts& contextParts)
        : m_chatParts(chatParts), m_contextParts(contextParts)
    {
    }

    void invalidateContextCaches() override;

    // The turn's preparation. The window estimates with the composer's model;
    // nothing to bind.
    void bindEstimatorModel(const QString&) override {}
    QCoro::Task<void> prepareContextCompactionForSend(QString chatId) override;
    void refreshContextUsageReport() override;

    // The budget's usage source.
    AiContextUsageReport contextUsageReport(bool fullDiscovery) override;
    void dropCachedUsageReport() override;
    void raiseContextRevision() override;
    void syncContextExclusionsToWindow() override;
    QCoro::Task<void> prepareContextCompactionForSend() override;
    QString workspaceRoot() override;
    void refreshUsageChipNow() override;
    void scheduleUsageChipRefresh(bool fullDiscovery) override;

    // The chat list's usage side: a chat's stored usage fills the window and
    // the budget.
    qint64 defaultContextBudgetForCurrentModel() const override;
    void hydrateContextUsageFromChat(const ChatSessionModel& chat) override;
    void stashUsageChipForChat(const QString& chatId) override;
    void restoreUsageChipForChat(const QString& chatId) override;
    void clearUsageChipIfViewingEmptyChat() override;

private:
    AiAssistantContextWindow& window() const;
    AiAssistantChatParts& m_chatParts;
    AiAssistantContextParts& m_contextParts;
};

// What the agent's stream tells of the context: the tools it announced and
// the usage merged for the chat go to the budget (calibration, the chat's
// stored usage) and refresh the usage chip. Questions are not its part.
class AiStreamContextOfBudget final : public AiStreamTurnContextSink {
public:
    explicit AiStreamContextOfBudget(AiAssistantContextParts& contextParts) : m_contextParts(contextParts) {}

    void agentToolsAnnounced(const AiTurnContext& context, const QStringList& tools) override;
    void usageMerged(const AiTurnContext& context, const AiCursorUsage& usage) override;
    void maybeInjectQuestions(const AiTurnContext&, const CursorStreamEvent&) override {}

private:
    AiAssistantContextParts& m_contextParts;
};
