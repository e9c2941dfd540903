#pragma once
// The files the agent edited in each chat, kept in the local key-value store
// under "ai_chat_edited_files_v1_" + chat id: an ordered list of
// project-relative paths, trimmed, without blanks or repeats. An empty list
// removes the key. Nothing is read or written while the store is not ready.
// Each call is handed the program's local store.

#include <QString>
#include <QStringList>

class GetStorageHelper;

namespace AiConversationEditedFilesStore {

inline const QString keyPrefix = QStringLiteral("ai_chat_edited_files_v1_");

// Trimmed, blanks and repeats dropped, first occurrence kept.
QStringList cleaned(const QStringList& paths);
QStringList load(GetStorageHelper& storage, const QString& chatId);
void save(GetStorageHelper& storage, const QString& chatId, const QStringList& paths);
void clear(GetStorageHelper& storage, const QString& chatId);

} // namespace AiConversationEditedFilesStore
