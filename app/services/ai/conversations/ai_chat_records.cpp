/*
 * Builds user entries for model requests and decides, when open tabs are restored, which chat is
 * selected and whether its messages load. Stored ids are trimmed before they are matched against
 * the tab ids, which are compared exactly as they stand.
 */
#include "services/ai/conversations/ai_chat_records.h"

#include "kernels/js/js_text.h"

AiChatContent AiChatContent::user(const QString& text)
{
    return {QStringLiteral("user"), {AiChatTextPart{text}}};
}

QString AiChatFirstEntryHelper::storageKey(const QString& projectId)
{
    return QStringLiteral("ControllerAiAssistant._storageFirstEntryDefaultChatPrefix") + projectId;
}

std::optional<QString> AiChatOpenTabsRestoreHelper::selectedIdForOpenTabs(const QStringList& openTabChatIds,
                                                                          const std::optional<QString>& storedSelectedId)
{
    if (openTabChatIds.isEmpty())
        return std::nullopt;
    // With tabs a and b, a stored " b " selects b, while a stored c or a blank falls through to a,
    // the first tab.
    if (storedSelectedId) {
        const QString trimmed = jsTrim(*storedSelectedId);
        if (!trimmed.isEmpty() && openTabChatIds.contains(trimmed))
            return trimmed;
    }
    return openTabChatIds.first();
}

bool AiChatOpenTabsRestoreHelper::shouldLoadMessagesForChat(const std::optional<QString>& selectedChatId,
                                                            const QStringList& openTabChatIds)
{
    if (!selectedChatId)
        return false;
    const QString trimmed = jsTrim(*selectedChatId);
    return !trimmed.isEmpty() && openTabChatIds.contains(trimmed);
}
