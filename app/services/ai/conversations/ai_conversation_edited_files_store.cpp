/*
 * Stores one list of edited paths per chat in the local key-value store. Saving replaces the whole
 * list rather than adding to it, so a caller that wants to keep earlier paths must pass them
 * again.
 */
#include "services/ai/conversations/ai_conversation_edited_files_store.h"

#include "infra/locale/get_storage_helper.h"
#include "model/ai/ai_context_record_readers.h"

#include <QSet>
#include <QVariant>

namespace AiConversationEditedFilesStore {

QStringList cleaned(const QStringList& paths)
{
    // The list keeps the order and the set answers the repeat check: " a", "b", "a " gives a, b.
    QStringList out;
    QSet<QString> seen;
    for (const QString& raw : paths) {
        const QString path = raw.trimmed();
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        out.append(path);
    }
    return out;
}

QStringList load(GetStorageHelper& storage, const QString& chatId)
{
    const QString id = chatId.trimmed();
    if (id.isEmpty() || !storage.isReady())
        return {};
    // A stored value that is not a list reads as no paths.
    return AiContextRecordReaders::distinctTrimmedTexts(storage.getStorage().read(keyPrefix + id));
}

void save(GetStorageHelper& storage, const QString& chatId, const QStringList& paths)
{
    // Loading, saving and clearing trim the id alike, so they meet at the same key. A blank id is
    // refused because it would leave the bare prefix as a key.
    const QString id = chatId.trimmed();
    if (id.isEmpty() || !storage.isReady())
        return;
    const QStringList list = cleaned(paths);
    if (list.isEmpty())
        storage.getStorage().remove(keyPrefix + id);
    else
        storage.getStorage().write(keyPrefix + id, list);
}

void clear(GetStorageHelper& storage, const QString& chatId)
{
    const QString id = chatId.trimmed();
    if (id.isEmpty() || !storage.isReady())
        return;
    storage.getStorage().remove(keyPrefix + id);
}

} // namespace AiConversationEditedFilesStore
