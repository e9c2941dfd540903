#pragma once
// The per-chat worktrees as the local key-value store keeps them: one key per
// project ("ai_agent_worktrees_v1_" + the trimmed project id) in localStorage,
// its value a map from chat id to an entry map. A project without worktrees
// has no key. Nothing is held in memory; every operation reads the store, and
// while the store is not ready reads are empty and writes do nothing.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

class GetStorageHelper;
class KeyValueContainer;

struct AiAgentWorktreeEntry {
    QString chatId;
    QString path;
    QString branch;
    bool pendingApply = false;
    QDateTime createdAt;

    // {"chatId", "path", "branch", "pendingApply", "createdAt" (ISO-8601, local time)}.
    QVariantMap toMap() const;
    // Only a map with non-blank "chatId", "path" and "branch" gives an entry;
    // an absent or unreadable "createdAt" reads as now, and "pendingApply" is
    // set only by the boolean true.
    static std::optional<AiAgentWorktreeEntry> fromMap(const QVariant& value);
};

class AiAgentWorktreeStore {
public:
    static constexpr const char* keyPrefix = "ai_agent_worktrees_v1_";


    // Valid entries under their own chat id (not the stored key), in stored order.
    static QMap<QString, AiAgentWorktreeEntry> loadProject(GetStorageHelper& storage, const QString& projectId);
    static std::optional<AiAgentWorktreeEntry> entryForChat(GetStorageHelper& storage, const QString& chatId, const QString& projectId);
    // Upsert and remove also take out a copy of the chat's entry stored under
    // another key, which would otherwise shadow the change at the next load.
    static void upsert(GetStorageHelper& storage, const AiAgentWorktreeEntry& entry, const QString& projectId);
    static void setPendingApply(GetStorageHelper& storage, const QString& chatId, const QString& projectId);
    // Removing the last entry removes the project's key.
    static void remove(GetStorageHelper& storage, const QString& chatId, const QString& projectId);
    static void clearProject(GetStorageHelper& storage, const QString& projectId);

    static QString storageKey(const QString& projectId);

private:
    AiAgentWorktreeStore() = default;
    static KeyValueContainer* backendOrNull(GetStorageHelper& storage);
};
