#pragma once
// What the user had composed in each chat while another chat is shown: text,
// context chips and attachments, by chat id, in memory only (drafts end with
// the program). An empty draft is never kept: saving one removes the entry,
// and loading a chat without an entry gives the empty draft.

#include "model/message/message_attachment_model.h"
#include "services/ai/context/ai_composer_context_chip.h"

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
    // Nothing for an empty chat id; an empty draft removes the chat's entry.
    void save(const QString& chatId, const QString& text, const QList<AiComposerContextChip>& chips,
              const QList<ChatPendingAttachmentModel>& attachments);
    // The empty draft for an unknown or empty id.
    AiComposerDraft load(const QString& chatId) const;
    void clear(const QString& chatId);
    void clearAll() { m_drafts.clear(); }
    bool contains(const QString& chatId) const { return m_drafts.contains(chatId); }

private:
    QHash<QString, AiComposerDraft> m_drafts;
};
