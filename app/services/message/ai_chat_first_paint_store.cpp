/*
 * Saves, reads and removes the record under the key prefix plus the chat id, and treats an empty
 * id as nothing to do. saveLastUser builds the record at once and defers just the write;
 * loadLastUser checks what it reads before handing it out.
 */
#include "services/message/ai_chat_first_paint_store.h"

#include "infra/locale/get_storage_helper.h"
#include "infra/async/event_loop_yield.h"

std::optional<MessageModel> AiChatFirstPaintStore::slimLastUser(const QList<MessageModel>& messages)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->role != MessageRole::user)
            continue;
        // The search ends at the newest user message: without a uid it gives none, rather than an
        // older message.
        if (it->uid.isEmpty())
            return std::nullopt;
        MessageModel slim = *it;
        if (slim.content.size() > maxContentChars)
            slim.content = slim.content.left(maxContentChars);
        slim.attachments.clear();
        return slim;
    }
    return std::nullopt;
}

void AiChatFirstPaintStore::saveLastUser(GetStorageHelper& storage, const QString& chatId, const QList<MessageModel>& messages)
{
    if (chatId.isEmpty())
        return;
    const std::optional<MessageModel> slim = slimLastUser(messages);
    if (!slim)
        return;
    const QVariantMap record = slim->toMap(MessageModel::Form::local);
    // The storage is captured by reference and must outlive the deferred call; the id and the
    // record are copies.
    runAfterCurrentWork(nullptr, [&storage, chatId, record] { storage.setByKey(keyPrefix + chatId, record); });
}

std::optional<MessageModel> AiChatFirstPaintStore::loadLastUser(GetStorageHelper& storage, const QString& chatId)
{
    if (chatId.isEmpty())
        return std::nullopt;
    const QVariant stored = storage.getByKey(keyPrefix + chatId);
    // A missing key ends here too.
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    try {
        MessageModel message = MessageModel::fromMap(stored.toMap(), MessageModel::Form::local);
        if (message.uid.isEmpty() || message.chatId != chatId)
            return std::nullopt;
        return message;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AiChatFirstPaintStore::remove(GetStorageHelper& storage, const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    storage.getStorage().remove(keyPrefix + chatId);
}
