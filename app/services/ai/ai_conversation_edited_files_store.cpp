/*
 * Keeps a list of paths per chat in key-value storage. Lists are cleaned on both reading and
 * writing, so a load returns trimmed, unique paths even if the stored value was not. Without a
 * chat id or ready storage, loading gives an empty list and saving or clearing silently does
 * nothing.
 */
#include "services/ai/ai_conversation_edited_files_store.h"

#include "infra/locale/get_storage_helper.h"

#include <QSet>
#include <QVariant>

namespace AiConversationEditedFilesStore {

// Keeps the order of first appearance: " a", "b", "a" gives "a", "b". Comparison is
// case-sensitive, and "./a" and "a" stay separate.
QStringList cleaned(const QStringList& paths)
{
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

QStringList load(const QString& chatId)
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    if (chatId.isEmpty() || !storage.isReady())
        return {};
    return cleaned(storage.getStorage().read(keyPrefix + chatId).toStringList());
}

void save(const QString& chatId, const QStringList& paths)
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    if (chatId.isEmpty() || !storage.isReady())
        return;
    const QStringList list = cleaned(paths);
    // Saving nothing, or only blanks, removes the key just as clear does.
    if (list.isEmpty())
        storage.getStorage().remove(keyPrefix + chatId);
    else
        storage.getStorage().write(keyPrefix + chatId, list);
}

void clear(const QString& chatId)
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    if (chatId.isEmpty() || !storage.isReady())
        return;
    storage.getStorage().remove(keyPrefix + chatId);
}

} // namespace AiConversationEditedFilesStore
