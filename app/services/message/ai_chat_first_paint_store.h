#pragma once
// One small record per chat in the local key-value store: a slimmed copy of
// the chat's last user message, painted before the transcript file is read.

#include "model/message/message_model.h"

#include <QList>

#include <optional>

class GetStorageHelper;

class AiChatFirstPaintStore {
public:
    static constexpr int maxContentChars = 2000;
    static inline const QString keyPrefix = QStringLiteral("AiChatFirstPaintStore.");

    // The last user message, content cut to 2000 characters, without
    // attachments; none when there is none or its uid is empty.
    static std::optional<MessageModel> slimLastUser(const QList<MessageModel>& messages);
    // Writes the record after the caller's current work.
    static void saveLastUser(GetStorageHelper& storage, const QString& chatId, const QList<MessageModel>& messages);
    // The record when it reads as a message of this chat with a uid; never fails.
    static std::optional<MessageModel> loadLastUser(GetStorageHelper& storage, const QString& chatId);
    static void remove(GetStorageHelper& storage, const QString& chatId);
};
