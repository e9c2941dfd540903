#pragma once
// The prompts queued while a chat's turn was running, kept across restarts:
// one key of the installation-wide local store per project
// ("ai_prompt_queues_v1_" + project id) holding an object from chat id to an
// array of items. Only chats with items are stored; the key is removed when
// none has one. Reading skips malformed data element by element and drops
// attachments whose files are gone; it never fails.

#include "model/message/message_attachment_model.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class GetStorageHelper;

struct AiPromptQueueItem {
    QString id;
    QString chatId;
    // The outgoing text, context tokens included, as queued (untrimmed).
    QString text;
    QDateTime createdAt;
    QList<ChatPendingAttachmentModel> attachments;

    // What a copy changes; id, chat and creation time stay.
    struct Changes {
        std::optional<QString> text;
        std::optional<QList<ChatPendingAttachmentModel>> attachments;
    };
    AiPromptQueueItem copyWith(Changes changes) const;
    bool operator==(const AiPromptQueueItem&) const = default;
};

using AiPromptQueues = QHash<QString, QList<AiPromptQueueItem>>;

// Read, write and remove of one key: the store's way to the local store.
class AiPromptQueueStorage {
public:
    virtual ~AiPromptQueueStorage() = default;
    virtual QVariant read(const QString& key) const = 0;
    virtual void write(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

protected:
    AiPromptQueueStorage() = default;
    AiPromptQueueStorage(const AiPromptQueueStorage&) = default;
    AiPromptQueueStorage& operator=(const AiPromptQueueStorage&) = default;
};

class AiPromptQueueStore {
public:
    static constexpr const char* keyPrefix = "ai_prompt_queues_v1_";

    // `storage` null: save does nothing and load gives nothing.
    explicit AiPromptQueueStore(AiPromptQueueStorage* storage) : m_storage(storage) {}
    // The local store's installation container, used only once it is open
    // (before that, save does nothing and load gives nothing).
    explicit AiPromptQueueStore(GetStorageHelper& local);
    ~AiPromptQueueStore();
    AiPromptQueueStore(const AiPromptQueueStore&) = delete;
    AiPromptQueueStore& operator=(const AiPromptQueueStore&) = delete;

    void save(const QString& projectId, const AiPromptQueues& queues);
    AiPromptQueues load(const QString& projectId) const;

    // The stored forms, for the store and its tests.
    static std::optional<QVariantMap> encodeItem(const AiPromptQueueItem& item);
    static std::optional<AiPromptQueueItem> decodeItem(const QVariantMap& map, const QString& memberChatId);

private:
    AiPromptQueueStorage* storage() const;
    AiPromptQueueStorage* m_storage = nullptr;
    GetStorageHelper* m_local = nullptr;
    std::unique_ptr<AiPromptQueueStorage> m_localBackend;
};
