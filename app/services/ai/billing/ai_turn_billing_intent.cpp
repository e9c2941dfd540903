/*
 * Turns a billing intent into a variant map and back, and makes changed copies of it. toJson and
 * fromJson share the key constants and the status names, so the two directions must change
 * together. Reading is lenient: small helpers replace a missing or unreadable value with a default
 * instead of failing, which lets an incomplete record still load. copyWith starts from a full copy
 * and lays the given changes over it.
 */
#include "services/ai/billing/ai_turn_billing_intent.h"

#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "infra/value/value_changes.h"

namespace {

// These names are the stored form. After a rename, records saved earlier would read as if the
// field were missing.
const QString keyId = QStringLiteral("id");
const QString keyUid = QStringLiteral("uid");
const QString keyProjectId = QStringLiteral("projectId");
const QString keyChatId = QStringLiteral("chatId");
const QString keyMessageId = QStringLiteral("messageId");
const QString keyModelTier = QStringLiteral("modelTier");
const QString keyTurnId = QStringLiteral("aiTurnSessionId");
const QString keyFloor = QStringLiteral("estimateBillableFloor");
const QString keyContext = QStringLiteral("estimateContextTokens");
const QString keyTokenPerCent = QStringLiteral("tokenPerCent");
const QString keyBilled = QStringLiteral("alreadyBilled");
const QString keyBilledContext = QStringLiteral("alreadyBilledContextTokens");
const QString keyWork = QStringLiteral("hadBillableWork");
const QString keyStatus = QStringLiteral("status");
const QString keyAttempts = QStringLiteral("settleAttempts");
const QString keyCreatedAt = QStringLiteral("createdAt");
const QString keyUpdatedAt = QStringLiteral("updatedAt");

QString intentTextOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.isNull() ? QString() : value.toString();
}

// Unlike intentTextOf, this keeps a missing text apart from an empty one: no entry gives nullopt,
// a stored "" gives an empty string.
std::optional<QString> optionalTextOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// Any number (truncated) or a decimal text; 0 otherwise.
qint64 integerOf(const QVariantMap& map, const QString& key)
{
    return AiCursorToolPayloadHelper::readInteger(map.value(key)).value_or(0);
}

QDateTime dateTimeOf(const QVariantMap& map, const QString& key)
{
    const QDateTime parsed = QDateTime::fromString(map.value(key).toString(), Qt::ISODateWithMs);
    if (parsed.isValid())
        return parsed;
    // The fallback is local midnight, so it is a different instant in another time zone.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// The match is case-sensitive, and an unknown name counts as open, hence as live, so
// listOpenForUid still returns such an intent.
AiTurnBillingIntentStatus statusOf(const QString& name)
{
    if (name == QLatin1String("settling"))
        return AiTurnBillingIntentStatus::settling;
    if (name == QLatin1String("settled"))
        return AiTurnBillingIntentStatus::settled;
    return AiTurnBillingIntentStatus::open;
}

} // namespace

QString aiTurnBillingIntentStatusName(AiTurnBillingIntentStatus status)
{
    // Without a default label the compiler can warn when a new status is not handled. The names
    // must match those that statusOf reads, or a stored status would come back as open.
    switch (status) {
    case AiTurnBillingIntentStatus::settling:
        return QStringLiteral("settling");
    case AiTurnBillingIntentStatus::settled:
        return QStringLiteral("settled");
    case AiTurnBillingIntentStatus::open:
        break;
    }
    return QStringLiteral("open");
}

QVariantMap AiTurnBillingIntent::toJson() const
{
    // An unset date-time is written as an empty text and comes back from fromJson as the start of
    // 1970.
    QVariantMap map{{keyId, id},
                    {keyUid, uid},
                    {keyProjectId, projectId},
                    {keyChatId, chatId},
                    {keyFloor, estimateBillableFloor},
                    {keyContext, estimateContextTokens},
                    {keyTokenPerCent, tokenPerCent},
                    {keyBilled, alreadyBilled},
                    {keyBilledContext, alreadyBilledContextTokens},
                    {keyWork, hadBillableWork},
                    {keyStatus, aiTurnBillingIntentStatusName(status)},
                    {keyAttempts, settleAttempts},
                    {keyCreatedAt, createdAt.toString(Qt::ISODateWithMs)},
                    {keyUpdatedAt, updatedAt.toString(Qt::ISODateWithMs)}};
    if (messageId)
        map.insert(keyMessageId, *messageId);
    if (modelTier)
        map.insert(keyModelTier, *modelTier);
    if (aiTurnSessionId)
        map.insert(keyTurnId, *aiTurnSessionId);
    return map;
}

AiTurnBillingIntent AiTurnBillingIntent::fromJson(const QVariantMap& map)
{
    AiTurnBillingIntent intent;
    intent.id = intentTextOf(map, keyId);
    intent.uid = intentTextOf(map, keyUid);
    intent.projectId = intentTextOf(map, keyProjectId);
    intent.chatId = intentTextOf(map, keyChatId);
    intent.messageId = optionalTextOf(map, keyMessageId);
    intent.modelTier = optionalTextOf(map, keyModelTier);
    intent.aiTurnSessionId = optionalTextOf(map, keyTurnId);
    // A missing floor becomes 0, for which settleDeltaForIntent asks for no further debit.
    intent.estimateBillableFloor = integerOf(map, keyFloor);
    intent.estimateContextTokens = integerOf(map, keyContext);
    intent.tokenPerCent = integerOf(map, keyTokenPerCent);
    intent.alreadyBilled = integerOf(map, keyBilled);
    intent.alreadyBilledContextTokens = integerOf(map, keyBilledContext);
    const QVariant work = map.value(keyWork);
    // The type is checked as well because toBool alone would also turn the number 1 or the text
    // "true" into true.
    intent.hadBillableWork = work.typeId() == QMetaType::Bool && work.toBool();
    intent.status = statusOf(map.value(keyStatus).toString());
    intent.settleAttempts = integerOf(map, keyAttempts);
    intent.createdAt = dateTimeOf(map, keyCreatedAt);
    intent.updatedAt = dateTimeOf(map, keyUpdatedAt);
    return intent;
}

AiTurnBillingIntent AiTurnBillingIntent::copyWith(const QDateTime& updated, const Changes& changes) const
{
    AiTurnBillingIntent copy = *this;
    copy.updatedAt = updated;
    // The field itself is optional, so the change has two layers: an empty outer one means no
    // change, while a present outer one with nothing inside clears the turn id.
    takeChange(copy.aiTurnSessionId, changes.aiTurnSessionId);
    takeChange(copy.alreadyBilled, changes.alreadyBilled);
    takeChange(copy.alreadyBilledContextTokens, changes.alreadyBilledContextTokens);
    takeChange(copy.estimateBillableFloor, changes.estimateBillableFloor);
    takeChange(copy.estimateContextTokens, changes.estimateContextTokens);
    takeChange(copy.hadBillableWork, changes.hadBillableWork);
    takeChange(copy.settleAttempts, changes.settleAttempts);
    takeChange(copy.status, changes.status);
    return copy;
}
