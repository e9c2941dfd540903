/*
 * Keeps a project's worktree entries as one map value in the local key-value store and converts
 * between entries and plain variant maps. A change to one chat is a read-modify-write: the
 * project's map is read, the chat's entry is taken out or replaced, and the map is written back
 * whole. The functions share no state, so callers pass the storage in. A blank project id or a
 * store that is not ready gives an empty result or leaves the store as it is.
 */
#include "services/ai/tools/ai_agent_worktree_store.h"

#include "infra/locale/get_storage_helper.h"

namespace {

// A value of another type gives empty text instead of being converted, so a number stored as
// "path" makes fromMap reject the entry.
QString trimmedText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

// Lets upsert start from an empty map when the key is absent or holds something other than a map;
// that other value is then overwritten.
QVariantMap storedMap(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// Takes out the chat's entry wherever it is stored: under its chat id, or
// under another key whose entry names that chat.
void removeChat(QVariantMap& map, const QString& chatId)
{
    // The key decides here, whatever its value holds: an entry that fromMap cannot read would slip
    // past the scan below, which needs a readable chat id.
    map.remove(chatId);
    map.removeIf([&chatId](const QVariantMap::iterator& it) {
        const std::optional<AiAgentWorktreeEntry> entry = AiAgentWorktreeEntry::fromMap(it.value());
        return entry && entry->chatId == chatId;
    });
}

} // namespace

QVariantMap AiAgentWorktreeEntry::toMap() const
{
    // The time is turned to local before formatting, because Qt writes a local time without an
    // offset and reads such text back as local time, so the moment survives the round trip through
    // fromMap.
    return {{QStringLiteral("chatId"), chatId},
            {QStringLiteral("path"), path},
            {QStringLiteral("branch"), branch},
            {QStringLiteral("pendingApply"), pendingApply},
            {QStringLiteral("createdAt"), createdAt.toLocalTime().toString(Qt::ISODateWithMs)}};
}

std::optional<AiAgentWorktreeEntry> AiAgentWorktreeEntry::fromMap(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    AiAgentWorktreeEntry entry;
    entry.chatId = trimmedText(map, "chatId");
    entry.path = trimmedText(map, "path");
    entry.branch = trimmedText(map, "branch");
    if (entry.chatId.isEmpty() || entry.path.isEmpty() || entry.branch.isEmpty())
        return std::nullopt;
    const QVariant created = map.value(QStringLiteral("createdAt"));
    QDateTime at = created.typeId() == QMetaType::QString ? QDateTime::fromString(created.toString(), Qt::ISODateWithMs)
                                                          : QDateTime();
    entry.createdAt = at.isValid() ? at.toLocalTime() : QDateTime::currentDateTime();
    const QVariant pending = map.value(QStringLiteral("pendingApply"));
    entry.pendingApply = pending.typeId() == QMetaType::Bool && pending.toBool();
    return entry;
}

QString AiAgentWorktreeStore::storageKey(const QString& projectId)
{
    return QLatin1String(keyPrefix) + projectId.trimmed();
}

KeyValueContainer* AiAgentWorktreeStore::backendOrNull(GetStorageHelper& storage)
{
    return storage.isReady() ? &storage.getStorage() : nullptr;
}

QMap<QString, AiAgentWorktreeEntry> AiAgentWorktreeStore::loadProject(GetStorageHelper& storage, const QString& projectId)
{
    QMap<QString, AiAgentWorktreeEntry> entries;
    KeyValueContainer* backend = backendOrNull(storage);
    if (projectId.trimmed().isEmpty() || !backend)
        return entries;
    const QVariant stored = backend->read(storageKey(projectId));
    if (stored.typeId() != QMetaType::QVariantMap)
        return entries;
    const QVariantMap map = stored.toMap();
    // Two stored keys may name the same chat. The map is walked in key order and a later insert
    // replaces an earlier one, so with keys "a" and "b" both naming chat "c", the entry under "b"
    // is returned. Unreadable entries are skipped without failing the load.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (const std::optional<AiAgentWorktreeEntry> entry = AiAgentWorktreeEntry::fromMap(it.value()))
            entries.insert(entry->chatId, *entry);
    return entries;
}

std::optional<AiAgentWorktreeEntry> AiAgentWorktreeStore::entryForChat(GetStorageHelper& storage, const QString& chatId,
                                                                       const QString& projectId)
{
    const QMap<QString, AiAgentWorktreeEntry> entries = loadProject(storage, projectId);
    const auto it = entries.constFind(chatId);
    return it == entries.cend() ? std::nullopt : std::optional(*it);
}

void AiAgentWorktreeStore::upsert(GetStorageHelper& storage, const AiAgentWorktreeEntry& entry, const QString& projectId)
{
    KeyValueContainer* backend = backendOrNull(storage);
    if (projectId.trimmed().isEmpty() || !backend)
        return;
    QVariantMap map = storedMap(backend->read(storageKey(projectId)));
    // Must come before the insert, since it removes by chat id and would take the new entry out
    // again.
    removeChat(map, entry.chatId);
    map.insert(entry.chatId, entry.toMap());
    backend->write(storageKey(projectId), map);
}

void AiAgentWorktreeStore::setPendingApply(GetStorageHelper& storage, const QString& chatId, const QString& projectId)
{
    // A chat without a readable entry is left alone, because a path and a branch are needed to
    // make one. The other fields go back as they were loaded.
    std::optional<AiAgentWorktreeEntry> entry = entryForChat(storage, chatId, projectId);
    if (!entry)
        return;
    entry->pendingApply = true;
    upsert(storage, *entry, projectId);
}

void AiAgentWorktreeStore::remove(GetStorageHelper& storage, const QString& chatId, const QString& projectId)
{
    KeyValueContainer* backend = backendOrNull(storage);
    if (projectId.trimmed().isEmpty() || chatId.isEmpty() || !backend)
        return;
    const QVariant stored = backend->read(storageKey(projectId));
    // Unlike upsert, a value that is not a map is left in place here.
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    QVariantMap map = stored.toMap();
    removeChat(map, chatId);
    if (map.isEmpty())
        backend->remove(storageKey(projectId));
    else
        backend->write(storageKey(projectId), map);
}

void AiAgentWorktreeStore::clearProject(GetStorageHelper& storage, const QString& projectId)
{
    KeyValueContainer* backend = backendOrNull(storage);
    if (!projectId.trimmed().isEmpty() && backend)
        backend->remove(storageKey(projectId));
}
