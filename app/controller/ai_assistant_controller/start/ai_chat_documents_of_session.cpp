#include "controller/ai_assistant_controller/start/ai_chat_documents_of_session.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

QCoro::Task<void> AiChatDocumentsOfSession::updateChatSession(ChatSessionModel chat)
{
    auto writing = m_session.updateChatSession(std::move(chat));
    co_await writing;
}

QCoro::Task<std::optional<QString>> AiChatDocumentsOfSession::mergeChatFields(QString chatsPath, QString chatId,
                                                                              QVariantMap fields)
{
    auto writing = CRUDFirestore::setDocument(chatsPath, fields, chatId, true);
    const std::optional<QString> written = co_await writing;
    if (written)
        co_return std::nullopt;
    co_return QStringLiteral("the chat document was not written");
}
