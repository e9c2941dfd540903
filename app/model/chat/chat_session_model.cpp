/*
 * Reads a chat session from a stored map, writes it back and makes changed copies. Each helper in
 * the unnamed namespace gives a default for a null value, and most throw through fail when the
 * type is wrong, which abandons the whole read. Times are local in the model and UTC in the map.
 * toMap leaves out several empty values, and fromMap restores them as the same defaults, so both
 * must change together. toString prints the map from toMap in the order given by keyOrder.
 */
#include "model/chat/chat_session_model.h"

#include "infra/value/value_changes.h"
#include "model/account/user_map_readers.h"
#include "model/message/message_attachment_model.h"
#include "model/message/message_model.h"
#include "infra/clock/app_clock.h"

namespace {

using UserMapReaders::isNull;

// Never returns, so callers can carry on after the call as if the value had passed the check. The
// key in the message tells which field was wrong.
[[noreturn]] void fail(const char* key, const char* what)
{
    throw ModelReadError(std::string("chat \"") + key + "\" is not " + what);
}

bool isNumber(const QVariant& value)
{
    return UserMapReaders::isInteger(value) || value.typeId() == QMetaType::Double;
}

// Does not check the type: a stored 5 reads as "5". The title is read separately because it is
// stricter.
QString textOr(const QVariantMap& map, const char* key, const QString& fallback)
{
    const QVariant value = map.value(QLatin1String(key));
    return isNull(value) ? fallback : value.toString();
}

qint64 numberOrZero(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (isNull(value))
        return 0;
    if (!isNumber(value))
        fail(key, "a number");
    // A number that readIntegerValue cannot turn into an integer becomes 0, while a value that is
    // no number at all has already failed above.
    return readIntegerValue(value).value_or(0);
}

QStringList textList(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (isNull(value))
        return {};
    // Both list types are accepted, since toList below converts either one.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        fail(key, "a list of texts");
    QStringList texts;
    for (const QVariant& element : value.toList()) {
        // One element that is not a text fails the whole list; elements are not skipped.
        if (!UserMapReaders::isText(element))
            fail(key, "a list of texts");
        texts << element.toString();
    }
    return texts;
}

QVariantMap mapOrEmpty(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (isNull(value))
        return {};
    if (value.typeId() != QMetaType::QVariantMap)
        fail(key, "a map");
    return value.toMap();
}

bool flag(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (isNull(value))
        return false;
    // The type must be exactly boolean. A stored 1 or "true" fails, although toBool would convert
    // it.
    if (value.typeId() != QMetaType::Bool)
        fail(key, "a boolean");
    return value.toBool();
}

QDateTime timeOrNow(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    // A missing time becomes the moment of reading, so reading the same map later gives a
    // different value.
    if (isNull(value))
        return AppClock::instance().nowUtc().toLocalTime();
    // An invalid date-time fails like a wrong type, so it never reaches the model.
    if (!UserMapReaders::isTimestamp(value) || !value.toDateTime().isValid())
        fail(key, "a timestamp");
    return value.toDateTime().toLocalTime();
}

// Unlike the helpers above, this one does not call fail. It takes a timestamp or a non-empty text,
// and any other value, such as a number or an invalid date-time, gives none.
std::optional<QDateTime> optionalTime(const QVariant& value)
{
    if (UserMapReaders::isTimestamp(value) && value.toDateTime().isValid())
        return value.toDateTime().toLocalTime();
    if (UserMapReaders::isText(value) && !value.toString().isEmpty())
        return parseLocalIsoText(value.toString());
    return std::nullopt;
}

} // namespace

ChatSessionModel ChatSessionModel::fromMap(const QVariantMap& map)
{
    ChatSessionModel chat;
    chat.uid = textOr(map, "uid", QString());
    chat.projectId = textOr(map, "projectId", QString());
    const QVariant title = map.value(QStringLiteral("title"));
    // Only a null title gets the default; one of another type fails instead of being converted.
    if (!isNull(title) && !UserMapReaders::isText(title))
        fail("title", "a text");
    chat.title = isNull(title) ? defaultTitle : title.toString();
    chat.contextTokenBudget = numberOrZero(map, "contextTokenBudget");
    chat.excludedFromContextMessageIds = textList(map, "excludedFromContextMessageIds");
    chat.conversationSummary = textOr(map, "conversationSummary", QString());
    chat.conversationSummaryThroughMessageId = textOr(map, "conversationSummaryThroughMessageId", QString());
    chat.contextWorkingMemory = mapOrEmpty(map, "contextWorkingMemory");
    chat.harnessCheckpoint = mapOrEmpty(map, "harnessCheckpoint");
    chat.agentModeId = textOr(map, "agentModeId", QString());
    const QVariant usage = map.value(QStringLiteral("lastCursorUsage"));
    // A value that is not a map is ignored without an error. An empty usage record stays unset, in
    // line with toMap, which does not write one.
    if (usage.typeId() == QMetaType::QVariantMap) {
        const AiCursorUsage read = AiCursorUsage::fromJson(usage.toMap());
        if (!read.isEmpty())
            chat.lastCursorUsage = read;
    }
    chat.lastCursorToolNames = textList(map, "lastCursorToolNames");
    chat.lastOrvaneSkillPromptTokens = numberOrZero(map, "lastOrvaneSkillPromptTokens");
    chat.isPinned = flag(map, "isPinned");
    chat.isFavorite = flag(map, "isFavorite");
    // Each call reads the clock itself, so when both times are missing, createdAt and updatedAt
    // may differ slightly.
    chat.createdAt = timeOrNow(map, "createdAt");
    chat.updatedAt = timeOrNow(map, "updatedAt");
    chat.lastMessageAt = optionalTime(map.value(QStringLiteral("lastMessageAt")));
    return chat;
}

QVariantMap ChatSessionModel::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("uid"), uid);
    map.insert(QStringLiteral("projectId"), projectId);
    map.insert(QStringLiteral("title"), title);
    map.insert(QStringLiteral("contextTokenBudget"), contextTokenBudget);
    // Copied into a QVariantList so that the map holds a plain list of variants and not a
    // QStringList.
    map.insert(QStringLiteral("excludedFromContextMessageIds"), QVariantList(excludedFromContextMessageIds.cbegin(),
                                                                             excludedFromContextMessageIds.cend()));
    map.insert(QStringLiteral("conversationSummary"), conversationSummary);
    map.insert(QStringLiteral("conversationSummaryThroughMessageId"), conversationSummaryThroughMessageId);
    // Left out when empty; mapOrEmpty reads the missing key back as an empty map, so nothing is
    // lost.
    if (!contextWorkingMemory.isEmpty())
        map.insert(QStringLiteral("contextWorkingMemory"), contextWorkingMemory);
    if (!harnessCheckpoint.isEmpty())
        map.insert(QStringLiteral("harnessCheckpoint"), harnessCheckpoint);
    map.insert(QStringLiteral("agentModeId"), agentModeId);
    if (lastCursorUsage && !lastCursorUsage->isEmpty())
        map.insert(QStringLiteral("lastCursorUsage"), lastCursorUsage->toMap());
    if (!lastCursorToolNames.isEmpty())
        map.insert(QStringLiteral("lastCursorToolNames"),
                   QVariantList(lastCursorToolNames.cbegin(), lastCursorToolNames.cend()));
    // Zero is not written, and numberOrZero gives 0 for the missing key.
    if (lastOrvaneSkillPromptTokens > 0)
        map.insert(QStringLiteral("lastOrvaneSkillPromptTokens"), lastOrvaneSkillPromptTokens);
    map.insert(QStringLiteral("isPinned"), isPinned);
    map.insert(QStringLiteral("isFavorite"), isFavorite);
    // Written in UTC while the model holds local time. The conversion changes the notation, not
    // the instant, so a reader in another time zone gets the same moment.
    map.insert(QStringLiteral("createdAt"), createdAt.toUTC());
    map.insert(QStringLiteral("updatedAt"), updatedAt.toUTC());
    if (lastMessageAt)
        map.insert(QStringLiteral("lastMessageAt"), lastMessageAt->toUTC());
    return map;
}

const QStringList& ChatSessionModel::keyOrder()
{
    // A QVariantMap iterates sorted by key, so the printing order has to be kept here. It follows
    // the inserts of toMap and also names the keys that toMap may leave out.
    static const QStringList order = {
        QStringLiteral("uid"),
        QStringLiteral("projectId"),
        QStringLiteral("title"),
        QStringLiteral("contextTokenBudget"),
        QStringLiteral("excludedFromContextMessageIds"),
        QStringLiteral("conversationSummary"),
        QStringLiteral("conversationSummaryThroughMessageId"),
        QStringLiteral("contextWorkingMemory"),
        QStringLiteral("harnessCheckpoint"),
        QStringLiteral("agentModeId"),
        QStringLiteral("lastCursorUsage"),
        QStringLiteral("lastCursorToolNames"),
        QStringLiteral("lastOrvaneSkillPromptTokens"),
        QStringLiteral("isPinned"),
        QStringLiteral("isFavorite"),
        QStringLiteral("createdAt"),
        QStringLiteral("updatedAt"),
        QStringLiteral("lastMessageAt"),
    };
    return order;
}

QString ChatSessionModel::toString() const
{
    return printMap(toMap(), keyOrder());
}

ChatSessionModel ChatSessionModel::copyWith(const Changes& changes) const
{
    // Starts from a full copy, so a field that no line below touches keeps its value. That holds
    // for uid, projectId and createdAt, which cannot be changed this way.
    ChatSessionModel copy = *this;
    takeChange(copy.title, changes.title);
    takeChange(copy.contextTokenBudget, changes.contextTokenBudget);
    takeChange(copy.excludedFromContextMessageIds, changes.excludedFromContextMessageIds);
    takeChange(copy.conversationSummary, changes.conversationSummary);
    takeChange(copy.conversationSummaryThroughMessageId, changes.conversationSummaryThroughMessageId);
    takeChange(copy.contextWorkingMemory, changes.contextWorkingMemory);
    takeChange(copy.harnessCheckpoint, changes.harnessCheckpoint);
    takeChange(copy.agentModeId, changes.agentModeId);
    takeChange(copy.lastCursorUsage, changes.lastCursorUsage);
    takeChange(copy.lastCursorToolNames, changes.lastCursorToolNames);
    takeChange(copy.lastOrvaneSkillPromptTokens, changes.lastOrvaneSkillPromptTokens);
    takeChange(copy.isPinned, changes.isPinned);
    takeChange(copy.isFavorite, changes.isFavorite);
    // Nothing here sets the current time; a caller that wants a new updatedAt must pass it in the
    // changes.
    takeChange(copy.updatedAt, changes.updatedAt);
    takeChange(copy.lastMessageAt, changes.lastMessageAt);
    return copy;
}
