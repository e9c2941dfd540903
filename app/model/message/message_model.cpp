#include "model/message/message_model.h"

#include "model/account/user_map_readers.h"
#include "utils/helper/clock/app_clock.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

using UserMapReaders::isNull;
using UserMapReaders::isText;

const QString kUid = QStringLiteral("uid");
const QString kProjectId = QStringLiteral("projectId");
const QString kChatId = QStringLiteral("chatId");
const QString kRole = QStringLiteral("role");
const QString kContent = QStringLiteral("content");
const QString kFileBaselines = QStringLiteral("fileBaselines");
const QString kAttachments = QStringLiteral("attachments");
const QString deliveryStatus = QStringLiteral("assistantDeliveryStatus");
const QString kCloudPushId = QStringLiteral("cloudPushId");
const QString overflowNext = QStringLiteral("overflowNextPartId");
const QString kIsOverflowPart = QStringLiteral("isOverflowPart");
const QString kParentMessageId = QStringLiteral("parentMessageId");
const QString kCreatedAt = QStringLiteral("createdAt");

// A text key: missing gives empty; present and not text fails, and so does
// null unless `nullIsEmpty`.
QString requiredText(const QVariantMap& map, const QString& key, bool nullIsEmpty)
{
    const auto it = map.constFind(key);
    if (it == map.cend())
        return {};
    if (nullIsEmpty && isNull(*it))
        return {};
    if (!isText(*it))
        throw ModelReadError(("message \"" + key + "\" is not a text").toStdString());
    return it->toString();
}

// The text form of a present, non-null value.
std::optional<QString> optionalText(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || isNull(*it))
        return std::nullopt;
    return it->toString();
}

QDateTime readCreatedAt(const QVariantMap& map, MessageModel::Form form)
{
    const QVariant value = map.value(kCreatedAt);
    if (isNull(value))
        return AppClock::instance().nowUtc().toLocalTime();
    if (form == MessageModel::Form::store) {
        if (!UserMapReaders::isTimestamp(value) || !value.toDateTime().isValid())
            throw ModelReadError("message \"createdAt\" is not a timestamp");
        return value.toDateTime().toLocalTime();
    }
    if (!isText(value))
        throw ModelReadError("message \"createdAt\" is not an ISO-8601 text");
    const std::optional<QDateTime> parsed = parseLocalIsoText(value.toString());
    if (!parsed)
        throw ModelReadError("message \"createdAt\" is not an ISO-8601 text");
    return *parsed;
}

} // namespace

QString messageRoleName(MessageRole role)
{
    switch (role) {
    case MessageRole::assistant:
        return QStringLiteral("assistant");
    case MessageRole::system:
        return QStringLiteral("system");
    case MessageRole::user:
        break;
    }
    return QStringLiteral("user");
}

MessageRole messageRoleFromName(const QVariant& value)
{
    if (!isText(value))
        return MessageRole::user;
    const QString name = value.toString();
    for (MessageRole role : {MessageRole::user, MessageRole::assistant, MessageRole::system})
        if (messageRoleName(role) == name)
            return role;
    return MessageRole::user;
}

QString deliveryStatusName(MessageAssistantDeliveryStatus status)
{
    switch (status) {
    case MessageAssistantDeliveryStatus::pending:
        return QStringLiteral("pending");
    case MessageAssistantDeliveryStatus::failed:
        return QStringLiteral("failed");
    case MessageAssistantDeliveryStatus::none:
        break;
    }
    return QStringLiteral("none");
}

MessageAssistantDeliveryStatus deliveryStatusFromName(const QVariant& value)
{
    if (isNull(value))
        return MessageAssistantDeliveryStatus::none;
    const QString name = value.toString();
    for (auto status : {MessageAssistantDeliveryStatus::pending, MessageAssistantDeliveryStatus::failed})
        if (deliveryStatusName(status) == name)
            return status;
    return MessageAssistantDeliveryStatus::none;
}

QString localIsoText(const QDateTime& time)
{
    const bool utc = time.timeSpec() == Qt::UTC;
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (utc)
        text += QLatin1Char('Z');
    return text;
}

std::optional<QDateTime> parseLocalIsoText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d{1,9}))?)?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int minute = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // Fractions finer than milliseconds are dropped: the date-time holds milliseconds.
    const int millis = match.captured(7).isEmpty() ? 0 : (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime clock(hour, minute, second, millis);
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, clock, Qt::LocalTime);
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, clock, Qt::UTC);
    const QString digits = QString(zone).remove(QLatin1Char(':'));
    const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
    const int offsetMinutes = digits.mid(1, 2).toInt() * 60 + (digits.size() > 3 ? digits.mid(3, 2).toInt() : 0);
    return QDateTime(date, clock, QTimeZone(sign * offsetMinutes * 60)).toUTC();
}

MessageModel MessageModel::fromMap(const QVariantMap& map, Form form)
{
    MessageModel message;
    message.uid = requiredText(map, kUid, true);
    message.projectId = requiredText(map, kProjectId, false);
    message.chatId = requiredText(map, kChatId, false);
    message.role = messageRoleFromName(map.value(kRole));
    message.content = requiredText(map, kContent, false);
    const QVariant baselines = map.value(kFileBaselines);
    if (baselines.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = baselines.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            message.fileBaselines.insert(it.key(), isNull(it.value()) ? QStringLiteral("null") : it.value().toString());
    }
    const QVariant attachments = map.value(kAttachments);
    if (attachments.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : attachments.toList())
            if (element.typeId() == QMetaType::QVariantMap)
                message.attachments.append(MessageAttachmentModel::fromMap(element.toMap()));
    }
    message.assistantDeliveryStatus = deliveryStatusFromName(map.value(deliveryStatus));
    message.cloudPushId = optionalText(map, kCloudPushId);
    if (message.cloudPushId && message.cloudPushId->isEmpty())
        message.cloudPushId.reset();
    message.overflowNextPartId = optionalText(map, overflowNext);
    message.isOverflowPart = UserMapReaders::isTrue(map.value(kIsOverflowPart));
    message.parentMessageId = optionalText(map, kParentMessageId);
    message.createdAt = readCreatedAt(map, form);
    return message;
}

QVariantMap MessageModel::toMap(Form form) const
{
    QVariantMap map;
    map.insert(kUid, uid);
    map.insert(kProjectId, projectId);
    map.insert(kChatId, chatId);
    map.insert(kRole, messageRoleName(role));
    map.insert(kContent, content);
    if (!fileBaselines.isEmpty()) {
        QVariantMap entries;
        for (auto it = fileBaselines.cbegin(); it != fileBaselines.cend(); ++it)
            entries.insert(it.key(), it.value());
        map.insert(kFileBaselines, entries);
    }
    if (!attachments.isEmpty()) {
        QVariantList list;
        for (const MessageAttachmentModel& attachment : attachments)
            list.append(attachment.toMap());
        map.insert(kAttachments, list);
    }
    if (assistantDeliveryStatus != MessageAssistantDeliveryStatus::none)
        map.insert(deliveryStatus, deliveryStatusName(assistantDeliveryStatus));
    if (cloudPushId && !cloudPushId->isEmpty())
        map.insert(kCloudPushId, *cloudPushId);
    if (overflowNextPartId && !overflowNextPartId->isEmpty())
        map.insert(overflowNext, *overflowNextPartId);
    map.insert(kIsOverflowPart, isOverflowPart);
    if (parentMessageId && !parentMessageId->isEmpty())
        map.insert(kParentMessageId, *parentMessageId);
    if (form == Form::store)
        map.insert(kCreatedAt, createdAt.toUTC());
    else
        map.insert(kCreatedAt, localIsoText(createdAt));
    return map;
}

const QStringList& MessageModel::keyOrder()
{
    static const QStringList order = {kUid,          kProjectId,     kChatId,          kRole,
                                      kContent,      kFileBaselines, kAttachments,     deliveryStatus,
                                      kCloudPushId,  overflowNext,  kIsOverflowPart,  kParentMessageId,
                                      kCreatedAt};
    return order;
}

QString MessageModel::toString() const
{
    return printMap(toMap(Form::store), keyOrder());
}

MessageModel MessageModel::copyWith(const Changes& changes) const
{
    MessageModel copy = *this;
    if (changes.content)
        copy.content = *changes.content;
    if (changes.fileBaselines)
        copy.fileBaselines = *changes.fileBaselines;
    if (changes.attachments)
        copy.attachments = *changes.attachments;
    if (changes.assistantDeliveryStatus)
        copy.assistantDeliveryStatus = *changes.assistantDeliveryStatus;
    if (changes.updateOverflowNextPartId)
        copy.overflowNextPartId = changes.overflowNextPartId;
    return copy;
}
