#pragma once
// Least form of the context usage report's side of the budget, until the
// usage report lands: the report is the empty one for the effective budget
// (so no send is refused for its figures), there are no caches to drop, no
// exclusions to bring into the window and nothing to compact; the workspace
// root is the open project's folder; a chip refresh only notifies the chip.
// Also the application's chat document writes, and the chat list's usage
// side: new chats get the budget's default, a chat's stored usage fills the
// budget's figures; the usage chip keeps no per-chat stash yet.

#include "controller/ai_assistant_controller/ai_chat_list_neighbours.h"
#include "controller/ai_assistant_controller/ai_context_budget_neighbours.h"

class AiAssistantContextBudget;
class ControllerAiAssistant;

class AiContextUsageLeast final : public AiContextUsageSource {
public:
    explicit AiContextUsageLeast(ControllerAiAssistant& controller) : m_controller(controller) {}

    AiContextUsageReport contextUsageReport(bool fullDiscovery) override;
    void dropCachedUsageReport() override {}
    void invalidateContextCaches() override {}
    void raiseContextRevision() override {}
    void syncContextExclusionsToWindow() override {}
    QCoro::Task<void> prepareContextCompactionForSend() override { co_return; }
    QString workspaceRoot() override;
    void refreshUsageChipNow() override;
    void scheduleUsageChipRefresh(bool fullDiscovery) override;

private:
    ControllerAiAssistant& m_controller;
};

class AiChatDocumentsOfSession final : public AiChatDocumentStore {
public:
    explicit AiChatDocumentsOfSession(ControllerAiAssistant& controller) : m_controller(controller) {}

    QCoro::Task<void> updateChatSession(ChatSessionModel chat) override;
    QCoro::Task<std::optional<QString>> mergeChatFields(QString chatsPath, QString chatId, QVariantMap fields) override;

private:
    ControllerAiAssistant& m_controller;
};

class AiChatUsageSideOfBudget final : public AiChatUsageSide {
public:
    explicit AiChatUsageSideOfBudget(AiAssistantContextBudget& budget) : m_budget(budget) {}

    qint64 defaultContextBudgetForCurrentModel() const override;
    void hydrateContextUsageFromChat(const ChatSessionModel& chat) override;
    void stashUsageChipForChat(const QString&) override {}
    void restoreUsageChipForChat(const QString&) override {}
    void clearUsageChipIfViewingEmptyChat() override {}
    void invalidateContextCaches() override {}

private:
    AiAssistantContextBudget& m_budget;
};
