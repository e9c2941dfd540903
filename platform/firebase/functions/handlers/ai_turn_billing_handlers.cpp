#include "firebase/functions/handlers/ai_turn_billing_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"
#include "firebase/common/guarded_start.h"

#include "orvane/platform/ai_usage_billing.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/store_clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <variant>

namespace orvane::platform::firebase {

namespace {

const QString usersCollection = QStringLiteral("Users");
const QString fieldBalance = QStringLiteral("tokenBalance");
const QString fieldUserUid = QStringLiteral("userUid");
const QString fieldStatus = QStringLiteral("status");
const QString fieldReserved = QStringLiteral("reservedBillable");
const QString fieldBilled = QStringLiteral("billedTotal");
const QString fieldCharged = QStringLiteral("chargedTotal");
const QString fieldContextTokens = QStringLiteral("contextTokens");
const QString fieldDebitKeys = QStringLiteral("debitKeys");
// The usage recorded under each run's key, by key.
const QString fieldRunUsage = QStringLiteral("runUsage");
const QString fieldTokenPerCent = QStringLiteral("tokenPerCent");
const QString fieldInputRate = QStringLiteral("inputTokenPerCent");
const QString fieldOutputRate = QStringLiteral("outputTokenPerCent");
const QString fieldCacheReadRate = QStringLiteral("cacheReadTokenPerCent");
const QString fieldMaxBillable = QStringLiteral("maxTurnBillable");
const QString runTokenHash = QStringLiteral("runTokenSha256");
const QString fieldCreatedAt = QStringLiteral("createdAt");
const QString fieldUpdatedAt = QStringLiteral("updatedAt");
const QString fieldNote = QStringLiteral("note");
const QString defaultNote = QStringLiteral("Orvane AI turn");

const char* const insufficient = "Insufficient tokens. Add tokens to your account to continue.";
constexpr int maxTextArgument = 200;
// Longer than any run token the backend hands out.
constexpr int maxRunTokenLength = 256;

CallableError refusal(const char* status, const char* message)
{
    return CallableError(QString::fromLatin1(status), QString::fromUtf8(message));
}

CallableError turnNotFound()
{
    return refusal("NOT_FOUND", "AI billing session not found.");
}

// One answer for a run token that is missing, unknown, altered or of a
// settled turn: the caller learns nothing of which.
CallableError runTokenRefused()
{
    return refusal("PERMISSION_DENIED", "The run token does not belong to an open AI turn.");
}

// A whole number of the request; none when missing or of another kind.
std::optional<qint64> integerArgument(const QVariant& data, const char* key)
{
    const QVariant value = data.toMap().value(QString::fromLatin1(key));
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return qint64(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

qint64 integerField(const QVariantMap& map, const QString& key)
{
    bool ok = false;
    const qint64 value = map.value(key).toLongLong(&ok);
    return ok ? value : 0;
}

// An optional text of the request, trimmed and bounded.
QString boundedText(const QVariant& data, const char* key)
{
    return textArgument(data, key).trimmed().left(maxTextArgument);
}

QString requiredTurnId(const QVariant& data)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    const QString turnId = textArgument(data, "turnId").trimmed();
    if (!shape.match(turnId).hasMatch())
        throw refusal("INVALID_ARGUMENT", "AI billing session is not ready. Retry your message.");
    return turnId;
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newRunToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The backend's own reading of whether a user may start AI turns.
bool hasAiAccess(const QVariantMap& user, const QDateTime& now)
{
    if (user.value(QStringLiteral("isBanned")).toBool())
        return false;
    if (!user.value(QStringLiteral("personalCursorApiKey")).toString().trimmed().isEmpty())
        return true;
    const QString role = user.value(QStringLiteral("userRole")).toString().toLower();
    if (role == QLatin1String("dev") || role == QLatin1String("admin") || role == QLatin1String("superadmin"))
        return true;
    const QVariant ends = user.value(QStringLiteral("aiAccessExpiresAt"));
    return ends.typeId() == QMetaType::QDateTime && ends.toDateTime() > now;
}

// The turn's ledger row: minus what the turn has paid.
QVariantMap ledgerRow(const QVariantMap& turn, qint64 charged, const QDateTime& now)
{
    QVariantMap row{{fieldUserUid, turn.value(fieldUserUid)},
                    {QStringLiteral("type"), QStringLiteral("ai_debit")},
                    {QStringLiteral("category"), QStringLiteral("token")},
                    {QStringLiteral("amount"), -charged},
                    {fieldCreatedAt, turn.value(fieldCreatedAt)},
                    {fieldUpdatedAt, now},
                    {fieldContextTokens, turn.value(fieldContextTokens)},
                    {fieldNote, turn.value(fieldNote, defaultNote)}};
    for (const char* key : {"projectId", "chatId", "messageId", "modelTier"}) {
        const QString name = QString::fromLatin1(key);
        if (!turn.value(name).toString().isEmpty())
            row.insert(name, turn.value(name));
    }
    return row;
}

// A refusal found inside a transaction attempt, carried out of it: the
// attempt ends with the store's "refused" error and the handler throws the
// refusal once the transaction is over.
class Refusal {
public:
    void reset() { m_error.reset(); }
    StoreResult<QVariant> end(CallableError error)
    {
        m_error = std::move(error);
        return refusedInTransaction();
    }
    // The refusal, else the store's failure; the committed value otherwise.
    QVariant outcome(const char* endpoint, const StoreResult<QVariant>& committed) const
    {
        if (m_error)
            throw *m_error;
        if (!committed)
            throw storeFailure(endpoint, committed.error());
        return committed.value();
    }

private:
    std::optional<CallableError> m_error;
};

// What one endpoint makes of a turn, decided from what its transaction read.
struct TurnChange {
    bool unchanged = false;
    qint64 charged = 0;      // the turn's new paid total
    QVariantMap turnFields;  // further fields of the turn to write
};
using TurnDecision = std::function<std::variant<CallableError, TurnChange>(const QVariantMap& turn, qint64 balance)>;

// Reads the caller's turn and wallet in one transaction, lets `decide` choose
// the change, and writes turn, ledger row and balance together. Answers the
// balance after.
QCoro::Task<qint64> changeTurn(EndpointContext context, const char* endpoint, QString uid, QString turnId,
                               TurnDecision decide)
{
    const QDateTime now = context.now();
    const QString turnPath = documentPathOf(AiTurnLedger::turnsCollection, turnId);
    const QString rowPath = documentPathOf(AiTurnLedger::historyCollection, turnId);
    const QString userPath = documentPathOf(usersCollection, uid);
    Refusal refused;
    const platform::firebase::TransactionFunction attempt =
        [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
        refused.reset();
        auto getTask = transaction.get(turnPath);
        const StoreResult<DocumentSnapshot> turn = co_await getTask;
        if (!turn)
            co_return turn.error();
        auto getTask2 = transaction.get(userPath);
        const StoreResult<DocumentSnapshot> user = co_await getTask2;
        if (!user)
            co_return user.error();
        const auto end = [&](CallableError error) { return refused.end(std::move(error)); };
        if (!turn.value().exists || turn.value().data.value(fieldUserUid).toString() != uid)
            co_return end(turnNotFound());
        if (!user.value().exists)
            co_return end(refusal("FAILED_PRECONDITION", "Your profile was not found. Sign in again."));
        const qint64 balance = integerField(user.value().data, fieldBalance);
        auto decided = decide(turn.value().data, balance);
        if (auto* error = std::get_if<CallableError>(&decided))
            co_return end(*error);
        const TurnChange change = std::get<TurnChange>(decided);
        if (change.unchanged)
            co_return QVariant(balance);
        const qint64 before = integerField(turn.value().data, fieldCharged);
        const qint64 after = balance - (change.charged - before);
        QVariantMap fields = change.turnFields;
        fields.insert(fieldCharged, change.charged);
        fields.insert(fieldUpdatedAt, now);
        QVariantMap merged = turn.value().data;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            merged.insert(it.key(), it.value());
        transaction.update(turnPath, fields);
        transaction.update(userPath, QVariantMap{{fieldBalance, after}});
        transaction.set(rowPath, ledgerRow(merged, change.charged, now));
        co_return QVariant(after);
    };
    auto runTransactionTask = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask;
    co_return refused.outcome(endpoint, committed).toLongLong();
}

QCoro::Task<QVariant> beginAiTurn(EndpointContext context, AiTurnBillingOptions options, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to use Orvane AI."));
    const std::optional<qint64> floor = integerArgument(call.data, "estimateBillableFloor");
    if (!floor || *floor < 1)
        throw refusal("INVALID_ARGUMENT", "The AI request has no price estimate.");
    // The model's price is the backend's own; the rate the client priced its
    // estimate at must be that price.
    const QString modelId = boundedText(call.data, "modelTier");
    const std::optional<AiTurnModelPrice> price =
        modelId.isEmpty() || !options.models ? std::nullopt : options.models(modelId);
    if (!price || price->tokenPerCent < 1 || price->maxTurnModelTokens < 1)
        throw refusal("INVALID_ARGUMENT", "Billing rates are not configured for this model.");
    const std::optional<qint64> tokenPerCent = integerArgument(call.data, "tokenPerCent");
    if (!tokenPerCent || *tokenPerCent != price->tokenPerCent)
        throw refusal("INVALID_ARGUMENT", "The billing rate sent does not match this model's price.");
    // The estimate is the client's; the reservation never exceeds the model's largest turn.
    const qint64 maxBillable = price->maxTurnBillable();
    const qint64 reserved = std::min(*floor, maxBillable);

    const QDateTime now = context.now();
    const QString turnId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString runToken = newRunToken();
    const QString userPath = documentPathOf(usersCollection, uid);
    const QString turnPath = documentPathOf(AiTurnLedger::turnsCollection, turnId);
    const QString rowPath = documentPathOf(AiTurnLedger::historyCollection, turnId);
    QVariantMap turn{{fieldUserUid, uid},
                     {fieldStatus, AiTurnLedger::statusOpen},
                     {fieldReserved, reserved},
                     {fieldBilled, qint64(0)},
                     {fieldCharged, reserved},
                     {QStringLiteral("estimateBillableFloor"), *floor},
                     {fieldTokenPerCent, price->tokenPerCent},
                     {fieldInputRate, price->usageRates().input},
                     {fieldOutputRate, price->usageRates().output},
                     {fieldCacheReadRate, price->usageRates().cacheRead},
                     {fieldMaxBillable, maxBillable},
                     {fieldContextTokens, qint64(0)},
                     {fieldDebitKeys, QVariantList()},
                     {runTokenHash, sha256Hex(runToken)},
                     {fieldNote, defaultNote},
                     {fieldCreatedAt, now},
                     {fieldUpdatedAt, now}};
    for (const char* key : {"modelTier", "projectId", "chatId", "messageId"}) {
        const QString value = boundedText(call.data, key);
        if (!value.isEmpty())
            turn.insert(QString::fromLatin1(key), value);
    }

    Refusal refused;
    QString agentKey;
    const platform::firebase::TransactionFunction attempt =
        [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
        refused.reset();
        auto getTask3 = transaction.get(userPath);
        const StoreResult<DocumentSnapshot> user = co_await getTask3;
        if (!user)
            co_return user.error();
        const auto end = [&](CallableError error) { return refused.end(std::move(error)); };
        if (!user.value().exists)
            co_return end(refusal("FAILED_PRECONDITION", "Your profile was not found. Sign in again."));
        const QVariantMap& data = user.value().data;
        if (data.value(QStringLiteral("isBanned")).toBool())
            co_return end(refusal("PERMISSION_DENIED", "This account cannot use Orvane AI."));
        if (!hasAiAccess(data, now))
            co_return end(refusal("FAILED_PRECONDITION", "Subscribe to an AI plan to unlock chat"));
        agentKey = data.value(QStringLiteral("personalCursorApiKey")).toString().trimmed();
        if (agentKey.isEmpty() && options.modelApiKey)
            agentKey = options.modelApiKey().trimmed();
        if (agentKey.isEmpty())
            co_return end(refusal("FAILED_PRECONDITION",
                                  "The AI model endpoint has no key. Add one in the settings and try again."));
        const qint64 balance = integerField(data, fieldBalance);
        if (balance < reserved)
            co_return end(refusal("FAILED_PRECONDITION", insufficient));
        const qint64 after = balance - reserved;
        transaction.set(turnPath, turn);
        transaction.set(rowPath, ledgerRow(turn, reserved, now));
        transaction.update(userPath, QVariantMap{{fieldBalance, after}});
        co_return QVariant(after);
    };
    auto runTransactionTask2 = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask2;
    const qint64 balanceAfter = refused.outcome("beginAiTurn", committed).toLongLong();
    co_return QVariantMap{{QStringLiteral("turnId"), turnId},
                          {QStringLiteral("runToken"), runToken},
                          {QStringLiteral("cursorApiKey"), agentKey},
                          {fieldReserved, reserved},
                          {QStringLiteral("balanceAfter"), balanceAfter}};
}

// Records `delta` more use of `turn` under the idempotency key `key` (a key
// met before changes nothing): only use beyond what the turn has paid, its
// reservation included, leaves the wallet, and never more than the wallet.
//
// A run's key (AiUsageBilling::runUsageKey) holds the run's usage rather than
// an increment: the agent reports the whole run at its end, the client may
// have reported only a part of it earlier (the usage it merged first), so a
// report under a run's key records only what it has beyond the run's largest
// report so far. Either way the run is paid once, at its largest report, and
// its context tokens are counted with its first report only.
std::variant<CallableError, TurnChange> recordUsage(const QVariantMap& turn, qint64 balance, const QString& key,
                                                    qint64 delta, qint64 contextTokens, const QString& note)
{
    QVariantList keys = turn.value(fieldDebitKeys).toList();
    QVariantMap runUsage = turn.value(fieldRunUsage).toMap();
    const bool runKey = key.startsWith(AiUsageBilling::runKeyPrefix);
    const bool seen = !key.isEmpty() && keys.contains(QVariant(key));
    qint64 added = delta;
    if (runKey && runUsage.contains(key))
        added = delta - integerField(runUsage, key);
    else if (seen)
        added = 0;
    if (added < 1)
        return TurnChange{true, 0, {}};
    const qint64 charged = integerField(turn, fieldCharged);
    const qint64 billed = integerField(turn, fieldBilled) + added;
    const qint64 extra = std::max<qint64>(0, billed - charged);
    if (extra > balance)
        return refusal("FAILED_PRECONDITION", insufficient);
    if (!key.isEmpty() && !seen)
        keys.append(key);
    QVariantMap fields{{fieldBilled, billed},
                       {fieldContextTokens, integerField(turn, fieldContextTokens) + (seen ? 0 : contextTokens)},
                       {fieldDebitKeys, keys}};
    if (runKey) {
        runUsage.insert(key, delta);
        fields.insert(fieldRunUsage, runUsage);
    }
    if (!note.isEmpty())
        fields.insert(fieldNote, note);
    return TurnChange{false, charged + extra, fields};
}

QCoro::Task<QVariant> reportAiTurnUsage(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to use Orvane AI."));
    const QString turnId = requiredTurnId(call.data);
    const std::optional<qint64> delta = integerArgument(call.data, "billingDelta");
    if (!delta || *delta < 1)
        throw refusal("INVALID_ARGUMENT", "The usage report has no amount.");
    const qint64 contextTokens = std::max<qint64>(0, integerArgument(call.data, "contextTokens").value_or(0));
    const QString note = boundedText(call.data, "note");
    static const QRegularExpression keyShape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    const QString key = textArgument(call.data, "idempotencyKey").trimmed();
    if (!key.isEmpty() && !keyShape.match(key).hasMatch())
        throw refusal("INVALID_ARGUMENT", "The usage report's key is not valid.");

    const TurnDecision decide = [&](const QVariantMap& turn, qint64 balance) {
        return recordUsage(turn, balance, key, *delta, contextTokens, note);
    };
    QCoro::Task<qint64> changing = changeTurn(context, "reportAiTurnUsage", uid, turnId, decide);
    const qint64 balanceAfter = co_await changing;
    co_return QVariantMap{{QStringLiteral("balanceAfter"), balanceAfter}};
}

// The rates a turn prices usage at: those stored at its begin, the blended
// rate for a turn begun before they were stored.
AiUsageRates usageRatesOf(const QVariantMap& turn)
{
    const qint64 blended = integerField(turn, fieldTokenPerCent);
    const auto rate = [&](const QString& field) {
        const qint64 stored = integerField(turn, field);
        return stored > 0 ? stored : blended;
    };
    return AiUsageRates{rate(fieldInputRate), rate(fieldOutputRate), rate(fieldCacheReadRate)};
}

// A token count of the run's usage; none when missing or not a whole number
// of at least 0.
std::optional<qint64> tokenCount(const QVariant& usage, const char* key)
{
    const std::optional<qint64> count = integerArgument(usage, key);
    if (!count || *count < 0)
        return std::nullopt;
    return count;
}

// The agent's report of one run's usage, at the run's end. The run token is
// the credential (no sign-in): it names the open turn by its hash. The usage
// is priced as the client prices it, at the turn's own rates, and recorded
// under the run's key, so the client's report of the same run counts once
// with it, whichever comes first.
QCoro::Task<QVariant> reportAiRunUsage(EndpointContext context, CallableCall call)
{
    const QString runToken = textArgument(call.data, "runToken").trimmed();
    if (runToken.isEmpty() || runToken.size() > maxRunTokenLength)
        throw runTokenRefused();
    const QString key = AiUsageBilling::runUsageKey(textArgument(call.data, "runId"));
    if (key.isEmpty())
        throw refusal("INVALID_ARGUMENT", "The usage report names no valid run.");
    const QVariant usage = call.data.toMap().value(QStringLiteral("usage"));
    const std::optional<qint64> input = tokenCount(usage, "inputTokens");
    const std::optional<qint64> output = tokenCount(usage, "outputTokens");
    // Cache reads are left out by a run that had none.
    const std::optional<qint64> cacheRead = usage.toMap().contains(QStringLiteral("cacheReadTokens"))
                                                ? tokenCount(usage, "cacheReadTokens")
                                                : std::optional<qint64>(0);
    if (usage.typeId() != QMetaType::QVariantMap || !input || !output || !cacheRead)
        throw refusal("INVALID_ARGUMENT", "The usage report has no token counts.");
    const AiRunTokenCounts tokens{*input, *output, *cacheRead};

    const QString hash = sha256Hex(runToken);
    Query byToken(AiTurnLedger::turnsCollection);
    byToken.where(runTokenHash, FilterOperator::Equal, hash)
        .where(fieldStatus, FilterOperator::Equal, AiTurnLedger::statusOpen)
        .limitTo(1);
    auto runQueryTask = context.serviceStore->runQuery(byToken);
    const StoreResult<QuerySnapshot> found = co_await runQueryTask;
    if (!found)
        throw storeFailure("reportAiRunUsage", found.error());
    if (found.value().documents.isEmpty())
        throw runTokenRefused();
    const DocumentSnapshot& turnFound = found.value().documents.first();

    const TurnDecision decide = [&](const QVariantMap& turn, qint64 balance) -> std::variant<CallableError, TurnChange> {
        // Read again in the transaction: the turn may have been settled since.
        if (turn.value(runTokenHash).toString() != hash || turn.value(fieldStatus).toString() != AiTurnLedger::statusOpen)
            return runTokenRefused();
        const qint64 billable = AiUsageBilling::billableTokens(tokens, usageRatesOf(turn));
        if (billable < 1)
            return TurnChange{true, 0, {}};
        const qint64 modelTokens = AiUsageBilling::saturatingSum(AiUsageBilling::saturatingSum(tokens.input, tokens.output),
                                                                 tokens.cacheRead);
        return recordUsage(turn, balance, key, billable, modelTokens, QString());
    };
    QCoro::Task<qint64> changing = changeTurn(context, "reportAiRunUsage", turnFound.data.value(fieldUserUid).toString(),
                                              turnFound.id, decide);
    co_await changing;
    co_return QVariantMap{{QStringLiteral("accepted"), true}};
}

// The settlement of an open turn: it pays `due` (never less than what it used,
// never more than it paid plus the wallet); the rest of its reservation returns.
TurnChange settlement(const QVariantMap& turn, qint64 balance, qint64 due, const QDateTime& now)
{
    const qint64 charged = integerField(turn, fieldCharged);
    const qint64 billed = integerField(turn, fieldBilled);
    const qint64 paid = std::min(std::max(billed, due), charged + balance);
    return TurnChange{false, paid, {{fieldStatus, AiTurnLedger::statusSettled}, {QStringLiteral("settledAt"), now}}};
}

// What a settled turn owes beyond its recorded use: the usage its reports
// recorded is always paid (settlement() never goes below it), whatever the
// client says; a claim of work may only add the client's target, up to the
// model's largest turn as the backend priced it at the begin.
qint64 settlementDue(const QVariantMap& turn, bool claimedWork, qint64 target)
{
    if (!claimedWork)
        return 0;
    const qint64 reserved = integerField(turn, fieldReserved);
    const qint64 largest = turn.contains(fieldMaxBillable) ? integerField(turn, fieldMaxBillable) : reserved;
    return std::min(target, largest);
}

QCoro::Task<QVariant> settleAiTurn(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to use Orvane AI."));
    const QString turnId = requiredTurnId(call.data);
    const qint64 target = std::max<qint64>(0, integerArgument(call.data, "targetBillable").value_or(0));
    const QVariant work = call.data.toMap().value(QStringLiteral("hadBillableWork"));
    const bool claimedWork = work.typeId() == QMetaType::Bool && work.toBool();
    const qint64 contextTokens = std::max<qint64>(0, integerArgument(call.data, "contextTokens").value_or(0));
    const QDateTime now = context.now();

    const TurnDecision decide = [&](const QVariantMap& turn, qint64 balance) -> std::variant<CallableError, TurnChange> {
        if (turn.value(fieldStatus).toString() == AiTurnLedger::statusSettled)
            return TurnChange{true, 0, {}};
        const qint64 due = settlementDue(turn, claimedWork, target);
        TurnChange change = settlement(turn, balance, due, now);
        change.turnFields.insert(QStringLiteral("hadBillableWork"), due > 0 || integerField(turn, fieldBilled) > 0);
        change.turnFields.insert(fieldContextTokens, std::max(integerField(turn, fieldContextTokens), contextTokens));
        return change;
    };
    QCoro::Task<qint64> changing = changeTurn(context, "settleAiTurn", uid, turnId, decide);
    const qint64 balanceAfter = co_await changing;
    co_return QVariantMap{{QStringLiteral("balanceAfter"), balanceAfter}};
}

// Settles the open turns among `found` untouched since before `abandonedBefore`
// (each read again in its transaction). An abandoned turn pays at least its
// reservation: what it was begun at is the backend's charge for a turn whose
// client never settled it.
QCoro::Task<int> settleAbandoned(EndpointContext context, const char* endpoint, QList<DocumentSnapshot> found,
                                 QDateTime abandonedBefore)
{
    const QDateTime now = context.now();
    const TurnDecision decide = [&](const QVariantMap& turn, qint64 balance) -> std::variant<CallableError, TurnChange> {
        if (turn.value(fieldStatus).toString() == AiTurnLedger::statusSettled ||
            turn.value(fieldUpdatedAt).toDateTime() > abandonedBefore)
            return TurnChange{true, 0, {}};
        TurnChange change = settlement(turn, balance, integerField(turn, fieldReserved), now);
        change.turnFields.insert(QStringLiteral("settledAsAbandoned"), true);
        return change;
    };
    int settled = 0;
    for (const DocumentSnapshot& turn : found) {
        if (turn.data.value(fieldStatus).toString() != AiTurnLedger::statusOpen ||
            turn.data.value(fieldUpdatedAt).toDateTime() > abandonedBefore)
            continue;
        QCoro::Task<qint64> changing =
            changeTurn(context, endpoint, turn.data.value(fieldUserUid).toString(), turn.id, decide);
        co_await changing;
        ++settled;
    }
    co_return settled;
}

QCoro::Task<QVariant> recoverAiTurns(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to use Orvane AI."));
    // The request's "graceMs" is not asked: a shorter grace would settle a
    // turn that is still running.
    const QDateTime abandonedBefore = context.now().addMSecs(-abandonedTurnGraceMs);

    Query open(AiTurnLedger::turnsCollection);
    open.where(fieldUserUid, FilterOperator::Equal, uid).where(fieldStatus, FilterOperator::Equal, AiTurnLedger::statusOpen);
    auto runQueryTask = context.serviceStore->runQuery(open);
    const StoreResult<QuerySnapshot> found = co_await runQueryTask;
    if (!found)
        throw storeFailure("recoverAiTurns", found.error());
    QCoro::Task<int> settling = settleAbandoned(context, "recoverAiTurns", found.value().documents, abandonedBefore);
    const qint64 recovered = co_await settling;
    co_return QVariantMap{{QStringLiteral("recovered"), recovered}};
}

} // namespace

QCoro::Task<int> settleAbandonedAiTurns(EndpointContext context)
{
    const QDateTime abandonedBefore = context.now().addMSecs(-abandonedTurnGraceMs);
    Query open(AiTurnLedger::turnsCollection);
    open.where(fieldStatus, FilterOperator::Equal, AiTurnLedger::statusOpen);
    auto runQueryTask = context.serviceStore->runQuery(open);
    const StoreResult<QuerySnapshot> found = co_await runQueryTask;
    if (!found)
        throw storeFailure("settleAbandonedAiTurns", found.error());
    QCoro::Task<int> settling =
        settleAbandoned(context, "settleAbandonedAiTurns", found.value().documents, abandonedBefore);
    co_return co_await settling;
}

AiTurnExpiry::AiTurnExpiry(EndpointContext context) : m_context(std::move(context)) {}

AiTurnExpiry::~AiTurnExpiry()
{
    *m_alive = false;
}

void AiTurnExpiry::start()
{
    if (m_timer || m_sweeping || !m_context.clock)
        return;
    sweepAndScheduleNext();
}

void AiTurnExpiry::sweepAndScheduleNext()
{
    m_timer.reset();
    m_sweeping = true;
    // The next sweep is scheduled once this one is over, so sweeps never overlap.
    startGuarded([](AiTurnExpiry* self, EndpointContext context, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        struct Next {
            AiTurnExpiry* self;
            std::shared_ptr<bool> alive;
            ~Next()
            {
                if (*alive)
                    self->scheduleNext();
            }
        } next{self, alive};
        QCoro::Task<int> settling = settleAbandonedAiTurns(context);
        co_await settling;
    }(this, m_context, m_alive),
                 QStringLiteral("Settling abandoned AI turns"));
}

void AiTurnExpiry::scheduleNext()
{
    m_sweeping = false;
    m_timer = m_context.clock->schedule(sweepInterval, [this, alive = m_alive] {
        if (*alive)
            sweepAndScheduleNext();
    });
}

void installAiTurnBillingHandlers(CallableEndpointServer& server, const EndpointContext& context,
                                  const AiTurnBillingOptions& options)
{
    server.setHandler(QStringLiteral("begin-ai-turn"), [context, options](CallableCall call) {
        return beginAiTurn(context, options, std::move(call));
    });
    server.setHandler(QStringLiteral("report-ai-turn-usage"),
                      [context](CallableCall call) { return reportAiTurnUsage(context, std::move(call)); });
    server.setHandler(AiUsageBilling::runUsageEndpoint,
                      [context](CallableCall call) { return reportAiRunUsage(context, std::move(call)); });
    server.setHandler(QStringLiteral("settle-ai-turn"),
                      [context](CallableCall call) { return settleAiTurn(context, std::move(call)); });
    server.setHandler(QStringLiteral("recover-ai-turns"),
                      [context](CallableCall call) { return recoverAiTurns(context, std::move(call)); });
}

} // namespace orvane::platform::firebase
