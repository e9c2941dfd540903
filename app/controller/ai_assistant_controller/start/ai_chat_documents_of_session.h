#pragma once
// The chat documents as the context budget writes them: through the
// project's chat session, or merged field by field into the stored chat.

#include "controller/ai_assistant_controller/context/ai_context_budget_neighbours.h"

class AiAssistantSession;

class AiChatDocumentsOfSession final : public AiChatDocumentStore {
public:
    explicit AiChatDocumentsOfSession(AiAssistantSession& session) : m_session(session) {}

    QCoro::Task<void> updateChatSession(ChatSessionModel chat) override;
    QCoro::Task<std::optional<QString>> mergeChatFields(QString chatsPath, QString chatId, QVariantMap fields) override;

private:
    AiAssistantSession& m_session;
};
