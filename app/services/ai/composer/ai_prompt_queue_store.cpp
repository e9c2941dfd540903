/*
 * Keeps the queued prompts of a project as one value in a key-value store: the prefixed project id
 * leads to a map from chat id to a list of item maps. save encodes the items and load decodes
 * them, and both leave out entries that cannot be used instead of failing as a whole. Both ask
 * storage() for the backend on each call; while it returns null, save does nothing and load
 * returns no queues. The queues themselves stay with the caller, as nothing is cached here.
 */
#include "services/ai/composer/ai_prompt_queue_store.h"

#include "infra/clock/app_clock.h"
#include "infra/locale/get_storage_helper.h"
#include "kernels/js/js_text.h"
#include "infra/value/value_changes.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The installation-wide container of a local store that is open.
class GetStoragePromptQueueBackend final : public AiPromptQueueStorage {
public:
    // Keeps a reference, so the helper must outlive this object. The container is fetched anew on
    // each call and not held.
    explicit GetStoragePromptQueueBackend(GetStorageHelper& local) : m_local(local) {}
    QVariant read(const QString& key) const override { return m_local.getStorage().read(key); }
    void write(const QString& key, const QVariant& value) override { m_local.getStorage().write(key, value); }
    void remove(const QString& key) override { m_local.getStorage().remove(key); }

private:
    GetStorageHelper& m_local;
};

// Returns the text untrimmed, so a prompt keeps its leading and trailing white space; a missing or
// null value becomes an empty string.
QString queuedTextOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

QString trimmedTextOf(const QVariantMap& map, const QString& key)
{
    return jsTrim(queuedTextOf(map, key));
}

// A finite number rounded to an integer; none for anything else.
std::optional<qint64> roundedNumber(const QVariant& value)
{
    // Switches on the stored type because QVariant would also convert other types: the string "12"
    // gives none here, although toLongLong would turn it into 12.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // The bound lies just below 2^53, up to which a double holds whole numbers exactly, and it
        // keeps llround within the range of qint64. Halves round away from zero, so 12.5 gives 13.
        if (!std::isfinite(number) || std::abs(number) > 9.0e15)
            return std::nullopt;
        return static_cast<qint64>(std::llround(number));
    }
    default:
        return std::nullopt;
    }
}

// An attachment without a local path is not written, since decodeAttachments would reject it when
// loading.
std::optional<QVariantMap> encodeAttachment(const ChatPendingAttachmentModel& attachment)
{
    const QString path = jsTrim(attachment.localPath);
    if (path.isEmpty())
        return std::nullopt;
    return QVariantMap{{QStringLiteral("id"), attachment.id},
                       {QStringLiteral("fileName"), attachment.fileName},
                       {QStringLiteral("mimeType"), attachment.mimeType},
                       {QStringLiteral("sizeBytes"), attachment.sizeBytes},
                       {QStringLiteral("localPath"), path}};
}

QList<ChatPendingAttachmentModel> decodeAttachments(const QVariant& value)
{
    QList<ChatPendingAttachmentModel> attachments;
    // Anything but a list gives no attachments. Below, an unusable element is skipped by itself
    // and the others are kept.
    if (value.typeId() != QMetaType::QVariantList)
        return attachments;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = element.toMap();
        ChatPendingAttachmentModel attachment;
        attachment.id = trimmedTextOf(map, QStringLiteral("id"));
        attachment.fileName = trimmedTextOf(map, QStringLiteral("fileName"));
        attachment.localPath = trimmedTextOf(map, QStringLiteral("localPath"));
        attachment.mimeType = trimmedTextOf(map, QStringLiteral("mimeType"));
        // A missing mimeType is accepted, and a missing or non-numeric size becomes 0; these three
        // fields are required.
        if (attachment.id.isEmpty() || attachment.fileName.isEmpty() || attachment.localPath.isEmpty())
            continue;
        if (!QFileInfo::exists(attachment.localPath))
            continue; // the file was deleted since the prompt was queued
        attachment.sizeBytes = roundedNumber(map.value(QStringLiteral("sizeBytes"))).value_or(0);
        attachments.append(attachment);
    }
    return attachments;
}

} // namespace

// Works on a copy and leaves this item as it is; id, chatId and createdAt carry over unchanged.
AiPromptQueueItem AiPromptQueueItem::copyWith(Changes changes) const
{
    AiPromptQueueItem copy = *this;
    takeChange(copy.attachments, std::move(changes.attachments));
    takeChange(copy.text, std::move(changes.text));
    return copy;
}

AiPromptQueueStore::AiPromptQueueStore(GetStorageHelper& local)
    : m_local(&local)
    , m_localBackend(std::make_unique<GetStoragePromptQueueBackend>(local))
{
}

AiPromptQueueStore::~AiPromptQueueStore() = default;

// Readiness is checked on each call, so a store built before the local storage is ready starts to
// work once it is. Callers must handle null.
AiPromptQueueStorage* AiPromptQueueStore::storage() const
{
    if (m_local)
        return m_local->isReady() ? m_localBackend.get() : nullptr;
    return m_storage;
}

std::optional<QVariantMap> AiPromptQueueStore::encodeItem(const AiPromptQueueItem& item)
{
    QVariantList attachments;
    for (const ChatPendingAttachmentModel& attachment : item.attachments) {
        if (const std::optional<QVariantMap> encoded = encodeAttachment(attachment))
            attachments.append(*encoded);
    }
    // Tests the encoded list, so a prompt with blank text whose attachments all lack a path is
    // dropped too. decodeItem applies the same rule.
    if (jsIsBlank(item.text) && attachments.isEmpty())
        return std::nullopt;
    return QVariantMap{{QStringLiteral("id"), item.id},
                       {QStringLiteral("chatId"), item.chatId},
                       {QStringLiteral("text"), item.text},
                       {QStringLiteral("createdAtMs"), item.createdAt.toMSecsSinceEpoch()},
                       {QStringLiteral("attachments"), attachments}};
}

std::optional<AiPromptQueueItem> AiPromptQueueStore::decodeItem(const QVariantMap& map, const QString& memberChatId)
{
    AiPromptQueueItem item;
    item.id = trimmedTextOf(map, QStringLiteral("id"));
    item.text = queuedTextOf(map, QStringLiteral("text"));
    if (item.id.isEmpty())
        return std::nullopt;
    // Absent, not a number, below 1 or beyond the dates a clock can name: now.
    const std::optional<qint64> createdAtMs = roundedNumber(map.value(QStringLiteral("createdAtMs")));
    const QDateTime stored = createdAtMs && *createdAtMs >= 1 ? QDateTime::fromMSecsSinceEpoch(*createdAtMs)
                                                              : QDateTime();
    item.createdAt = stored.isValid() ? stored : AppClock::instance().nowUtc().toLocalTime();
    item.attachments = decodeAttachments(map.value(QStringLiteral("attachments")));
    // Comes after the attachments are decoded because that step drops deleted files: a prompt with
    // blank text and one deleted attachment has nothing left to send.
    if (jsIsBlank(item.text) && item.attachments.isEmpty())
        return std::nullopt;
    const QString storedChatId = trimmedTextOf(map, QStringLiteral("chatId"));
    // An item without a chat id of its own takes that of the list it was stored in.
    item.chatId = storedChatId.isEmpty() ? memberChatId : storedChatId;
    return item;
}

// Replaces the whole stored value of the project, so the caller must pass the queues of all its
// chats; a chat left out is lost from the store.
void AiPromptQueueStore::save(const QString& projectId, const AiPromptQueues& queues)
{
    const QString project = jsTrim(projectId);
    AiPromptQueueStorage* backend = storage();
    if (project.isEmpty() || !backend)
        return;
    const QString key = QLatin1String(keyPrefix) + project;
    QVariantMap stored;
    for (auto it = queues.cbegin(); it != queues.cend(); ++it) {
        const QString chatId = jsTrim(it.key());
        if (chatId.isEmpty())
            continue;
        QVariantList items;
        for (const AiPromptQueueItem& item : it.value()) {
            if (const std::optional<QVariantMap> encoded = encodeItem(item))
                items.append(*encoded);
        }
        // Chats without usable items are not stored. If two keys are equal after trimming, the
        // later list replaces the earlier one.
        if (!items.isEmpty())
            stored.insert(chatId, items);
    }
    // With nothing left to store the key is removed, so no empty map stays behind.
    if (stored.isEmpty())
        backend->remove(key);
    else
        backend->write(key, stored);
}

// Entries skipped while loading stay in the store until the next save, since this method writes
// nothing back.
AiPromptQueues AiPromptQueueStore::load(const QString& projectId) const
{
    AiPromptQueues queues;
    const QString project = jsTrim(projectId);
    AiPromptQueueStorage* backend = storage();
    if (project.isEmpty() || !backend)
        return queues;
    const QVariant stored = backend->read(QLatin1String(keyPrefix) + project);
    if (stored.typeId() != QMetaType::QVariantMap)
        return queues;
    const QVariantMap members = stored.toMap();
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        const QString chatId = jsTrim(it.key());
        if (chatId.isEmpty() || it.value().typeId() != QMetaType::QVariantList)
            continue;
        QList<AiPromptQueueItem> items;
        for (const QVariant& element : it.value().toList()) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            if (std::optional<AiPromptQueueItem> item = decodeItem(element.toMap(), chatId))
                items.append(std::move(*item));
        }
        if (!items.isEmpty())
            queues.insert(chatId, items);
    }
    return queues;
}
