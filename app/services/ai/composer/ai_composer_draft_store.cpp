/*
 * Keeps one draft per chat id in a hash; load hands out a copy, so later edits reach the store
 * only through save.
 */
#include "services/ai/composer/ai_composer_draft_store.h"

void AiComposerDraftStore::save(const QString& chatId, const QString& text, const QList<AiComposerContextChip>& chips,
                                const QList<ChatPendingAttachmentModel>& attachments)
{
    if (chatId.isEmpty())
        return;
    AiComposerDraft draft{text, chips, attachments};
    // Without the removal, a draft saved earlier would return after the user had emptied the
    // composer.
    if (draft.isEmpty())
        m_drafts.remove(chatId);
    else
        m_drafts.insert(chatId, std::move(draft));
}

AiComposerDraft AiComposerDraftStore::load(const QString& chatId) const
{
    return m_drafts.value(chatId);
}

void AiComposerDraftStore::clear(const QString& chatId)
{
    if (!chatId.isEmpty())
        m_drafts.remove(chatId);
}
