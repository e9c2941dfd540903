#pragma once
// What the user had composed in each chat while another chat is shown: text,
// context chips and attachments, per chat id, in memory only (never written
// to disk). An empty draft is never kept: saving one removes the chat's entry.

#include "model/ai/ai_composer_context_chip.h"
#include "model/message/message_attachment_model.h"

#include <QHash>
#include <QList>
#include <QString>

struct AiComposerDraft {
    QString text;
    QList<AiComposerContextChip> chips;
    QList<ChatPendingAttachmentModel> attachments;

    // A text of blanks is not empty.
    bool isEmpty() const { return text.isEmpty() && chips.isEmpty() && attachments.isEmpty(); }
    bool operator==(const AiComposerDraft&) const = default;
};

class AiComposerDraftStore {
public:
    // Nothing for an empty chat id; an empty draft removes the entry.
    void save(const QString& chatId, const QString& text, const QList<AiComposerContextChip>& chips,
              const QList<ChatPendingAttachmentModel>& attachments)
    {
        if (chatId.isEmpty())
            return;
        AiComposerDraft draft{text, chips, attachments};
        if (draft.isEmpty())
            m_drafts.remove(chatId);
        else
            m_drafts.insert(chatId, std::move(draft));
    }
    // The stored draft, else the empty draft.
    AiComposerDraft load(const QString& chatId) const { return m_drafts.value(chatId); }
    bool contains(const QString& chatId) const { return m_drafts.contains(chatId); }
    void clear(const QString& chatId) { m_drafts.remove(chatId); }
    void clearAll() { m_drafts.clear(); }

private:
    QHash<QString, AiComposerDraft> m_drafts;
};
