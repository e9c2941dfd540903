/*
 * Converts chat messages between their model and two map forms: the store form with createdAt as a
 * date-time, and another with it as ISO-8601 text. fromMap() first gathers pointers to the known
 * keys in one pass, then reads each field with its own tolerance: wrongly typed texts and creation
 * times throw ModelReadError, while a bad role, status or list falls back quietly. toMap() leaves
 * out optional fields that are empty, and fromMap() reads a missing key as the default. keyOrder()
 * ties the key names to the MessageKey positions, so the two lists must change together.
 */
#include "model/message/message_model.h"

#include "infra/value/value_changes.h"
#include "model/account/user_map_readers.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/system_local_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

using UserMapReaders::isNull;
using UserMapReaders::isText;

const QString fieldUid = QStringLiteral("uid");
const QString fieldProjectId = QStringLiteral("projectId");
const QString fieldChatId = QStringLiteral("chatId");
const QString fieldRole = QStringLiteral("role");
const QString fieldContent = QStringLiteral("content");
const QString fieldFileBaselines = QStringLiteral("fileBaselines");
const QString fieldAttachments = QStringLiteral("attachments");
const QString deliveryStatus = QStringLiteral("assistantDeliveryStatus");
const QString deliveryError = QStringLiteral("assistantDeliveryError");
const QString fieldCloudPushId = QStringLiteral("cloudPushId");
const QString overflowNext = QStringLiteral("overflowNextPartId");
const QString fieldIsOverflowPart = QStringLiteral("isOverflowPart");
const QString fieldParentMessageId = QStringLiteral("parentMessageId");
const QString fieldCreatedAt = QStringLiteral("createdAt");

// The keys a message reads, in `keyOrder()`'s order.
enum class MessageKey {
    // Each position doubles as an index into MessageFields and into keyOrder(). `count` must stay
    // last, since it sizes the array.
    uid, projectId, chatId, role, content, fileBaselines, attachments, deliveryStatus, deliveryError, cloudPushId,
    overflowNext, isOverflowPart, parentMessageId, createdAt, count
};

// The value of each key, null when the key is missing.
class MessageFields {
public:
    const QVariant* operator[](MessageKey key) const { return m_values[std::size_t(key)]; }
    void set(std::size_t key, const QVariant* value) { m_values[key] = value; }

private:
    // Points into the map that was read, so that map must outlive this object and stay unchanged.
    // The braces start each entry as null, meaning a missing key.
    std::array<const QVariant*, std::size_t(MessageKey::count)> m_values{};
};

// Finds every key in one walk: the map's keys and this list are both in
// QString order, so each entry is compared about once instead of being looked
// up from the root of the tree.
MessageFields fieldsOf(const QVariantMap& map)
{
    // Built once, on first use: the key names sorted, each paired with its MessageKey position so
    // that a match knows which slot to fill.
    static const std::vector<std::pair<QString, std::size_t>> sorted = [] {
        const QStringList& names = MessageModel::keyOrder();
        // Checks the number of names, not their order; a swapped pair would pass here and fill the
        // wrong fields.
        Q_ASSERT(names.size() == qsizetype(MessageKey::count));
        std::vector<std::pair<QString, std::size_t>> keys;
        for (qsizetype i = 0; i < names.size(); ++i)
            keys.emplace_back(names.at(i), std::size_t(i));
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return keys;
    }();
    MessageFields fields;
    auto entry = map.cbegin();
    auto key = sorted.cbegin();
    // Whichever side is behind moves on. With map keys "chatId" and "color", the list advances to
    // chatId and stores it, passes cloudPushId, then finds "color" smaller than "content" and
    // skips it as unknown.
    while (entry != map.cend() && key != sorted.cend()) {
        // Must order keys just as the map and the sort above do, by case-sensitive code units;
        // another order would make the walk step past matching keys.
        const int order = entry.key().compare(key->first);
        if (order < 0) {
            ++entry;
        } else if (order > 0) {
            ++key;
        } else {
            fields.set(key->second, &entry.value());
            ++entry;
            ++key;
        }
    }
    return fields;
}

// Lets callers treat a missing key as an invalid QVariant. The shared static makes it possible to
// return a reference.
const QVariant& valueOf(const QVariant* value)
{
    static const QVariant none;
    return value ? *value : none;
}

// A text key: missing gives empty; present and not text fails, and so does
// null unless `nullIsEmpty`.
QString requiredMessageText(const QVariant* value, const QString& key, bool nullIsEmpty)
{
    if (!value)
        return {};
    if (nullIsEmpty && isNull(*value))
        return {};
    if (!isText(*value))
        throw ModelReadError(("message \"" + key + "\" is not a text").toStdString());
    return value->toString();
}

// The text form of a present, non-null value.
std::optional<QString> optionalMessageText(const QVariant* value)
{
    if (!value || isNull(*value))
        return std::nullopt;
    return value->toString();
}

// A missing or null time becomes the current time, so reading the same record twice can give
// different values. A value that is present must fit the form: a valid timestamp for the store,
// ISO text otherwise; a mismatch throws.
QDateTime readCreatedAt(const QVariant* found, MessageModel::Form form)
{
    const QVariant& value = valueOf(found);
    if (isNull(value))
        return systemLocalTime(AppClock::instance().nowUtc());
    if (form == MessageModel::Form::store) {
        const QDateTime stamp = UserMapReaders::isTimestamp(value) ? value.toDateTime() : QDateTime();
        if (!stamp.isValid())
            throw ModelReadError("message \"createdAt\" is not a timestamp");
        return systemLocalTime(stamp);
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

// Never fails: a value that is not text, an unknown name or a differently cased one such as
// "Assistant" reads as user.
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

// Only the two names that toMap() writes are matched; "none" and unknown names both end as none.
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

// Marks UTC with "Z" and adds nothing for other times, which parseLocalIsoText() then reads back
// as local time.
QString localIsoText(const QDateTime& time)
{
    const bool utc = time.timeSpec() == Qt::UTC;
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (utc)
        text += QLatin1Char('Z');
    return text;
}

// Accepts a date alone or with a time, whose missing parts count as 0. A fraction is padded to
// three digits, so ".5" is 500 ms and ".123456" is 123 ms. Times with a zone come back in UTC, the
// others in local time.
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
    // The pattern checks digits but not ranges; this turns away dates such as 2023-02-30 and times
    // such as 24:00.
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, clock, Qt::LocalTime);
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, clock, Qt::UTC);
    // Without the colon, both spellings of an offset read alike: "+05:30" becomes "+0530", so 5 *
    // 60 + 30 = 330 minutes, or 19800 seconds. "-08" has no minute digits and gives -480 minutes.
    const QString digits = QString(zone).remove(QLatin1Char(':'));
    const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
    const int offsetMinutes = digits.mid(1, 2).toInt() * 60 + (digits.size() > 3 ? digits.mid(3, 2).toInt() : 0);
    return QDateTime(date, clock, QTimeZone(sign * offsetMinutes * 60)).toUTC();
}

MessageModel MessageModel::fromMap(const QVariantMap& map, Form form)
{
    const MessageFields fields = fieldsOf(map);
    MessageModel message;
    // The user id is the one text here that may be null; a null project id, chat id or content
    // throws. A missing key reads as empty for all four.
    message.uid = requiredMessageText(fields[MessageKey::uid], fieldUid, true);
    message.projectId = requiredMessageText(fields[MessageKey::projectId], fieldProjectId, false);
    message.chatId = requiredMessageText(fields[MessageKey::chatId], fieldChatId, false);
    message.role = messageRoleFromName(valueOf(fields[MessageKey::role]));
    message.content = requiredMessageText(fields[MessageKey::content], fieldContent, false);
    const QVariant& baselines = valueOf(fields[MessageKey::fileBaselines]);
    // Another type leaves the baselines empty instead of failing. A null entry is kept as the text
    // "null", so its key is not lost.
    if (baselines.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = baselines.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            message.fileBaselines.insert(it.key(), isNull(it.value()) ? QStringLiteral("null") : it.value().toString());
    }
    const QVariant& attachments = valueOf(fields[MessageKey::attachments]);
    if (attachments.typeId() == QMetaType::QVariantList) {
        // Elements that are not maps are dropped, while the remaining attachments keep their
        // order.
        for (const QVariant& element : attachments.toList())
            if (element.typeId() == QMetaType::QVariantMap)
                message.attachments.append(MessageAttachmentModel::fromMap(element.toMap()));
    }
    message.assistantDeliveryStatus = deliveryStatusFromName(valueOf(fields[MessageKey::deliveryStatus]));
    message.assistantDeliveryError = optionalMessageText(fields[MessageKey::deliveryError]);
    // A blank error counts as none, but one with content keeps its surrounding white space.
    if (message.assistantDeliveryError && message.assistantDeliveryError->trimmed().isEmpty())
        message.assistantDeliveryError.reset();
    message.cloudPushId = optionalMessageText(fields[MessageKey::cloudPushId]);
    if (message.cloudPushId && message.cloudPushId->isEmpty())
        message.cloudPushId.reset();
    // Unlike the two fields above, an empty text stays set here and in parentMessageId; toMap()
    // leaves both out when empty.
    message.overflowNextPartId = optionalMessageText(fields[MessageKey::overflowNext]);
    message.isOverflowPart = UserMapReaders::isTrue(valueOf(fields[MessageKey::isOverflowPart]));
    message.parentMessageId = optionalMessageText(fields[MessageKey::parentMessageId]);
    message.createdAt = readCreatedAt(fields[MessageKey::createdAt], form);
    return message;
}

// The identity fields, role, content, overflow flag and creation time are always written. The rest
// appear only when they hold something, so an absent key stands for the default.
QVariantMap MessageModel::toMap(Form form) const
{
    QVariantMap map;
    map.insert(fieldUid, uid);
    map.insert(fieldProjectId, projectId);
    map.insert(fieldChatId, chatId);
    map.insert(fieldRole, messageRoleName(role));
    map.insert(fieldContent, content);
    if (!fileBaselines.isEmpty()) {
        QVariantMap entries;
        for (auto it = fileBaselines.cbegin(); it != fileBaselines.cend(); ++it)
            entries.insert(it.key(), it.value());
        map.insert(fieldFileBaselines, entries);
    }
    if (!attachments.isEmpty()) {
        QVariantList list;
        for (const MessageAttachmentModel& attachment : attachments)
            list.append(attachment.toMap());
        map.insert(fieldAttachments, list);
    }
    if (assistantDeliveryStatus != MessageAssistantDeliveryStatus::none)
        map.insert(deliveryStatus, deliveryStatusName(assistantDeliveryStatus));
    if (assistantDeliveryError && !assistantDeliveryError->isEmpty())
        map.insert(deliveryError, *assistantDeliveryError);
    if (cloudPushId && !cloudPushId->isEmpty())
        map.insert(fieldCloudPushId, *cloudPushId);
    if (overflowNextPartId && !overflowNextPartId->isEmpty())
        map.insert(overflowNext, *overflowNextPartId);
    map.insert(fieldIsOverflowPart, isOverflowPart);
    if (parentMessageId && !parentMessageId->isEmpty())
        map.insert(fieldParentMessageId, *parentMessageId);
    // The store form holds a UTC date-time, the other form a text in the time's own zone. Each
    // must be read back with the same form, or readCreatedAt() throws.
    if (form == Form::store)
        map.insert(fieldCreatedAt, createdAt.toUTC());
    else
        map.insert(fieldCreatedAt, localIsoText(createdAt));
    return map;
}

const QStringList& MessageModel::keyOrder()
{
    // The order must match MessageKey entry by entry, because fieldsOf() uses each name's position
    // here as its slot.
    static const QStringList order = {fieldUid,         fieldProjectId,       fieldChatId,      fieldRole,
                                      fieldContent,     fieldFileBaselines,   fieldAttachments, deliveryStatus,
                                      deliveryError,    fieldCloudPushId, overflowNext,         fieldIsOverflowPart,
                                      fieldParentMessageId, fieldCreatedAt};
    return order;
}

QString MessageModel::toString() const
{
    // Uses the store form, so the creation time prints in UTC. The key order applies to the
    // message's own keys; attachment maps inside it print with sorted keys.
    return printMap(toMap(Form::store), keyOrder());
}

// Works on a full copy, so fields not handled below, such as the ids, role and creation time,
// carry over unchanged.
MessageModel MessageModel::copyWith(const Changes& changes) const
{
    MessageModel copy = *this;
    takeChange(copy.content, changes.content);
    takeChange(copy.fileBaselines, changes.fileBaselines);
    takeChange(copy.attachments, changes.attachments);
    takeChange(copy.assistantDeliveryStatus, changes.assistantDeliveryStatus);
    takeChange(copy.assistantDeliveryError, changes.assistantDeliveryError);
    // Runs after the error change above, so clearing wins when both are requested.
    if (changes.clearAssistantDeliveryError)
        copy.assistantDeliveryError.reset();
    // The separate flag tells "set to none" from "leave alone", which an empty optional could not
    // express by itself.
    if (changes.updateOverflowNextPartId)
        copy.overflowNextPartId = changes.overflowNextPartId;
    return copy;
}
