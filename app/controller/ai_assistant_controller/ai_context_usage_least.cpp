/*
 * Connects the budget and the chat list to the controller's own parts. Usage reports and chip
 * refreshes go through the controller, chat writes go to the session or to Firestore, and a chat's
 * usage figures go to the budget.
 */
#include "controller/ai_assistant_controller/ai_context_usage_least.h"

#include "controller/ai_assistant_controller/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

AiContextUsageReport AiContextUsageLeast::contextUsageReport(bool)
{
    // Nothing is measured: the composer's budget is the one input, and the discovery flag is
    // ignored.
    return ConversationContextHelper::emptyCursorUsageReport(m_controller.composer().contextTokenBudget());
}

QString AiContextUsageLeast::workspaceRoot()
{
    const std::optional<ProjectModel> project = m_controller.selectedProject();
    // No open project and a project without a disk folder both give an empty string.
    return project ? project->localDiskPath.value_or(QString()).trimmed() : QString();
}

void AiContextUsageLeast::refreshUsageChipNow()
{
    m_controller.notifyUsageChip();
}

void AiContextUsageLeast::scheduleUsageChipRefresh(bool)
{
    // Nothing is delayed or gathered here: each call notifies the chip at once, as the immediate
    // refresh does.
    m_controller.notifyUsageChip();
}

QCoro::Task<void> AiChatDocumentsOfSession::updateChatSession(ChatSessionModel chat)
{
    // An exception from the session's write passes through the await to the caller.
    auto writing = m_controller.session().updateChatSession(std::move(chat));
    co_await writing;
}

QCoro::Task<std::optional<QString>> AiChatDocumentsOfSession::mergeChatFields(QString chatsPath, QString chatId,
                                                                              QVariantMap fields)
{
    auto writing = CRUDFirestore::instance().setDocument(chatsPath, fields, chatId, true);
    const std::optional<QString> written = co_await writing;
    // The meaning turns round here: a value from the write is success and gives no error, while an
    // empty result becomes the error text.
    if (written)
        co_return std::nullopt;
    co_return QStringLiteral("the chat document was not written");
}

qint64 AiChatUsageSideOfBudget::defaultContextBudgetForCurrentModel() const
{
    return m_budget.defaultContextBudgetForCurrentModel();
}

void AiChatUsageSideOfBudget::hydrateContextUsageFromChat(const ChatSessionModel& chat)
{
    m_budget.hydrateContextUsageFromChat(chat);
}
