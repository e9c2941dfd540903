// Counts every paid period of a subscription once.
#include "services/accounting/accounting_subscription_ledger_helper.h"

#include "services/accounting/accounting_money.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Fills gaps in a payment ledger from subscription documents and classifies payments.
// mergeLedgerWithSubscriptions lists the paid period starts of a subscription, asks
// ledgerCoversPayment about each, and turns the uncovered ones into synthetic rows. The other path
// runs from paymentKind through subscriptionFor, which finds the subscription behind a row and
// compares their times; tokenPurchaseKind falls back to the user's earliest row when no
// subscription fits. Both paths rest on near(), so its window decides what gets added as well as
// what counts as a first payment. No state outlives a call.
QString trimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// Unlike trimmed(), this does not strip anything: a text of blanks counts as text here.
bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// The row's dollar amount for matching: "usdAmount" above 0, else the note's
// amount of an inbound row, else none.
std::optional<UsdMicros> rowAmount(const TokenTransactionRecord& row)
{
    if (const auto amount = BillingTransactionHelper::effectiveUsdAmount(row))
        return usdMicros(*amount);
    return std::nullopt;
}

// Converts to local time before cutting, since advance() steps on the local calendar fields of
// what it gets.
QDateTime cutToSeconds(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QTime clock = local.time();
    return QDateTime(local.date(), QTime(clock.hour(), clock.minute(), clock.second()), Qt::LocalTime);
}

// One period on the local calendar fields; a day missing in the target month
// rolls over into the following month.
QDateTime advance(const QDateTime& start, BillingPeriod period)
{
    const QDate date = start.date();
    int year = date.year();
    int month = date.month();
    // Any period other than yearly steps by one month.
    if (period == BillingPeriod::yearly) {
        ++year;
    } else if (++month > 12) {
        month = 1;
        ++year;
    }
    // Counting days from the 1st avoids building an invalid date. 31 January 2025 plus a month is
    // 1 February plus 30 days, so 3 March; the step after that goes on from the 3rd, to 3 April.
    const QDate rolled = QDate(year, month, 1).addDays(date.day() - 1);
    // The wall clock time is kept, so a step across a daylight saving change is an hour longer or
    // shorter in milliseconds.
    return QDateTime(rolled, start.time(), Qt::LocalTime);
}

// Used for rows that do not name the subscription. Maintenance and support rows may be recognised
// by their subscription type alone, whatever their category; a category outside these four fits no
// row.
bool categoryFits(TransactionCategory category, const SubscriptionModel& subscription,
                  const TokenTransactionRecord& row)
{
    Q_UNUSED(subscription);
    switch (category) {
    case TransactionCategory::storeMaintenance:
        return row.category == TransactionCategory::storeMaintenance
               || row.subscriptionType == SubscriptionType::deployMaintenance;
    case TransactionCategory::subscription: return BillingTransactionFilter::isTokenPurchaseRecord(row);
    case TransactionCategory::hosting: return row.category == TransactionCategory::hosting;
    case TransactionCategory::support:
        return row.category == TransactionCategory::support || row.subscriptionType == SubscriptionType::support;
    default: return false;
    }
}

// A missing project does not rule a row out: a subscription with no or an empty project id fits
// any row, and a row without a project id fits any subscription.
bool projectFits(const SubscriptionModel& subscription, const TokenTransactionRecord& row)
{
    if (!hasText(subscription.projectId) || !row.projectId)
        return true;
    return *subscription.projectId == *row.projectId;
}

// The ledger ordered by time, so the rows near a start are found by a binary
// search instead of a scan of the whole ledger per start.
class LedgerByTime {
public:
    explicit LedgerByTime(const QList<TokenTransactionRecord>& ledger) : m_ledger(ledger)
    {
        m_order.reserve(static_cast<size_t>(ledger.size()));
        for (qsizetype i = 0; i < ledger.size(); ++i)
            m_order.emplace_back(ledger.at(i).createdAt.toMSecsSinceEpoch(), i);
        // Pairs sort by time first and by position in the ledger for equal times, which is the
        // order the search in anyNear() relies on.
        std::sort(m_order.begin(), m_order.end());
    }

    // Stops at the first row that passes the test, so `examined` grows by the rows actually
    // tested, including the one that passed.
    template <typename Test>
    bool anyNear(const QDateTime& start, Test&& test, qint64* examined) const
    {
        const qint64 at = start.toMSecsSinceEpoch();
        const qint64 window = AccountingSubscriptionLedgerHelper::nearWindowMs;
        // The position -1 sorts before every real position, so a row exactly 72 hours before the
        // start is still found. The loop's <= does the same for the other end.
        auto it = std::lower_bound(m_order.begin(), m_order.end(), std::pair<qint64, qsizetype>(at - window, -1));
        for (; it != m_order.end() && it->first <= at + window; ++it) {
            if (examined)
                ++*examined;
            if (test(m_ledger.at(it->second)))
                return true;
        }
        return false;
    }

private:
    // Held by reference: the list must outlive this object and keep its rows in place, because
    // m_order stores positions in it.
    const QList<TokenTransactionRecord>& m_ledger;
    std::vector<std::pair<qint64, qsizetype>> m_order;
};

// Looks first at rows known by subscription id, then at ledger rows near the start in time. Only
// the second step adds to `examined`.
bool ledgerCoversPayment(const QHash<QString, QList<TokenTransactionRecord>>& index, TransactionCategory category,
                         const LedgerByTime& ledger, const QDateTime& start, const SubscriptionModel& subscription,
                         qint64* examined)
{
    // The index also holds the synthetic payments added so far, so a subscription listed twice
    // finds its own earlier additions and gets no second set.
    for (const TokenTransactionRecord& row : index.value(subscription.id))
        if (AccountingSubscriptionLedgerHelper::near(row.createdAt, start))
            return true;
    const UsdMicros subscriptionAmount = usdMicros(subscription.usdAmount);
    return ledger.anyNear(start, [&](const TokenTransactionRecord& row) {
        if (hasText(row.subscriptionId) && *row.subscriptionId == subscription.id)
            return true;
        const auto amount = rowAmount(row);
        // A row without the matching id covers the start only if amount, category and project all
        // agree; a row with no amount cannot match this way.
        return amount && usdAmountsMatch(*amount, subscriptionAmount) && categoryFits(category, subscription, row)
               && projectFits(subscription, row);
    }, examined);
}

// The amount in its shortest decimal form, always with a fractional part.
QString shortestWithFraction(double amount)
{
    QString text = QString::number(amount, 'g', QLocale::FloatingPointShortest);
    // 20 gives "20" and becomes "20.0"; 19.99 stays as it is, and so does a number in exponent
    // form, where a trailing ".0" would spoil it.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Compares instants, in either order. Period starts lie at least 28 days apart, so one row cannot
// be near two successive starts of a subscription; a much wider window would break that.
bool AccountingSubscriptionLedgerHelper::near(const QDateTime& a, const QDateTime& b)
{
    return std::llabs(a.toMSecsSinceEpoch() - b.toMSecsSinceEpoch()) <= nearWindowMs;
}

TransactionCategory AccountingSubscriptionLedgerHelper::categoryForSubscriptionType(SubscriptionType type)
{
    // There is no default case, so a compiler can warn when a type is added. The return below the
    // switch only serves values outside the listed ones.
    switch (type) {
    case SubscriptionType::aiAccess: return TransactionCategory::subscription;
    case SubscriptionType::hosting: return TransactionCategory::hosting;
    case SubscriptionType::support: return TransactionCategory::support;
    case SubscriptionType::deployMaintenance: return TransactionCategory::storeMaintenance;
    }
    return TransactionCategory::subscription;
}

QList<QDateTime> AccountingSubscriptionLedgerHelper::paidPeriodStarts(const QDateTime& createdAt, BillingPeriod period,
                                                                      const QDateTime& renewDate)
{
    QList<QDateTime> starts;
    if (!createdAt.isValid() || !renewDate.isValid())
        return starts;
    // Both ends are cut, or milliseconds could add a period. Created at 10:00:00.200 and renewed
    // one month later at 10:00:00.700, the second start equals the end and only one period is
    // listed.
    const QDateTime end = cutToSeconds(renewDate);
    QDateTime start = cutToSeconds(createdAt);
    while (start < end) {
        starts.append(start);
        // Bounds the loop for a renewal date far in the future: the last start kept lies 240
        // periods after the first.
        if (starts.size() >= maxPeriodStarts)
            break;
        start = advance(start, period);
    }
    return starts;
}

TokenTransactionRecord AccountingSubscriptionLedgerHelper::syntheticPayment(const SubscriptionModel& subscription,
                                                                            const QDateTime& start)
{
    TokenTransactionRecord row;
    // Built from the subscription id and the start alone, so repeated merges give the same payment
    // the same id.
    row.id = QStringLiteral("accounting_sub_%1_%2").arg(subscription.id).arg(start.toMSecsSinceEpoch());
    row.userUid = subscription.userUid;
    row.type = TokenTransactionType::credit;
    row.amount = 0;
    row.createdAt = start;
    row.category = categoryForSubscriptionType(subscription.type);
    row.subscriptionType = subscription.type;
    row.usdAmount = subscription.usdAmount;
    row.subscriptionId = subscription.id;
    row.projectId = subscription.projectId;
    // Only an unset note is replaced, by the type's label and the price, ending for instance in
    // "$20.0"; a note that is set but empty is kept.
    row.note = subscription.note
                   ? subscription.note
                   : std::optional<QString>(subscriptionTypeLabel(subscription.type) + QStringLiteral(" — $")
                                            + shortestWithFraction(subscription.usdAmount));
    return row;
}

QList<TokenTransactionRecord>
AccountingSubscriptionLedgerHelper::mergeLedgerWithSubscriptions(const QList<TokenTransactionRecord>& ledger,
                                                                 const QList<SubscriptionModel>& subscriptions,
                                                                 qint64* rowsExamined)
{
    if (subscriptions.isEmpty())
        return ledger;
    // Keyed by trimmed id. Rows without an id are left out and can cover a start only through the
    // search by time.
    QHash<QString, QList<TokenTransactionRecord>> index;
    for (const TokenTransactionRecord& row : ledger) {
        const QString id = trimmed(row.subscriptionId);
        if (!id.isEmpty())
            index[id].append(row);
    }
    const LedgerByTime byTime(ledger);
    QList<TokenTransactionRecord> added;
    for (const SubscriptionModel& subscription : subscriptions) {
        // Written as a negation so that an amount that is not a number is skipped along with zero
        // and negative ones.
        if (!(subscription.usdAmount > 0))
            continue;
        const TransactionCategory category = categoryForSubscriptionType(subscription.type);
        for (const QDateTime& start : paidPeriodStarts(subscription.createdAt, subscription.period,
                                                       subscription.renewDate)) {
            if (ledgerCoversPayment(index, category, byTime, start, subscription, rowsExamined))
                continue;
            TokenTransactionRecord payment = syntheticPayment(subscription, start);
            // The copy for the index must be made before the move on the next line empties the
            // payment.
            index[subscription.id].append(payment);
            added.append(std::move(payment));
        }
    }
    if (added.isEmpty())
        return ledger;
    QList<TokenTransactionRecord> merged = ledger + added;
    // Ledger rows come before added ones in the joined list and the sort is stable, so at equal
    // times a real row stays ahead of a synthetic one.
    std::stable_sort(merged.begin(), merged.end(), [](const TokenTransactionRecord& a, const TokenTransactionRecord& b) {
        return a.createdAt > b.createdAt;
    });
    return merged;
}

std::optional<SubscriptionModel>
AccountingSubscriptionLedgerHelper::subscriptionFor(const QList<SubscriptionModel>& subscriptions,
                                                    const TokenTransactionRecord& row)
{
    const QString subscriptionId = trimmed(row.subscriptionId);
    // An id settles the matter: if no subscription has it, the result is none, with no attempt to
    // match by amount or category.
    if (!subscriptionId.isEmpty()) {
        for (const SubscriptionModel& subscription : subscriptions)
            if (subscription.id == subscriptionId)
                return subscription;
        return std::nullopt;
    }
    const auto amount = rowAmount(row);
    // Points into the caller's list, which stays unchanged during the call. List order is kept and
    // decides between equally good candidates.
    QList<const SubscriptionModel*> kept;
    for (const SubscriptionModel& subscription : subscriptions) {
        const TransactionCategory category = categoryForSubscriptionType(subscription.type);
        const bool categoryMatches = category == row.category
                                     || (category == TransactionCategory::storeMaintenance
                                         && row.subscriptionType == SubscriptionType::deployMaintenance);
        if (!categoryMatches)
            continue;
        if (hasText(row.projectId) && hasText(subscription.projectId) && *row.projectId != *subscription.projectId)
            continue;
        // A row without an amount is not ruled out here; the amount only excludes when the row has
        // one.
        if (amount && !usdAmountsMatch(*amount, usdMicros(subscription.usdAmount)))
            continue;
        kept.append(&subscription);
    }
    // A subscription created near the payment wins over an earlier one in the list. With one
    // created on 1 January and one on 1 March, a payment on 2 March goes to the second, although
    // the first would also pass the loop below.
    for (const SubscriptionModel* subscription : kept)
        if (near(subscription->createdAt, row.createdAt))
            return *subscription;
    // Otherwise the first candidate in list order that was not created after the payment is taken.
    for (const SubscriptionModel* subscription : kept)
        if (subscription->createdAt.addMSecs(-nearWindowMs) < row.createdAt)
            return *subscription;
    return std::nullopt;
}

std::optional<SubscriptionPaymentKind>
AccountingSubscriptionLedgerHelper::paymentKind(const QList<SubscriptionModel>& subscriptions,
                                                const TokenTransactionRecord& row)
{
    const auto subscription = subscriptionFor(subscriptions, row);
    if (!subscription)
        return std::nullopt;
    // For a subscription created on 1 June, a payment on 3 June is initial and one on 1 July is a
    // renewal.
    return near(row.createdAt, subscription->createdAt) ? SubscriptionPaymentKind::initial
                                                        : SubscriptionPaymentKind::renewal;
}

QHash<QString, QString> AccountingSubscriptionLedgerHelper::firstPaymentIdsByUser(const QList<TokenTransactionRecord>& rows)
{
    QHash<QString, const TokenTransactionRecord*> first;
    for (const TokenTransactionRecord& row : rows) {
        const QString user = row.userUid.trimmed();
        if (user.isEmpty())
            continue;
        auto it = first.find(user);
        if (it == first.end()) {
            first.insert(user, &row);
            continue;
        }
        const TokenTransactionRecord* kept = it.value();
        // The tie on id makes the result independent of the order of the rows.
        if (row.createdAt < kept->createdAt || (row.createdAt == kept->createdAt && row.id < kept->id))
            it.value() = &row;
    }
    QHash<QString, QString> ids;
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        ids.insert(it.key(), it.value()->id);
    return ids;
}

// The subscription's answer comes first. Without one, a row is a renewal only if the same user has
// a different earliest row; a row without a user id therefore counts as initial.
SubscriptionPaymentKind AccountingSubscriptionLedgerHelper::tokenPurchaseKind(
    const QList<TokenTransactionRecord>& rowsOfType, const std::optional<QHash<QString, QString>>& firstPaymentIds,
    const QList<SubscriptionModel>& subscriptions, const TokenTransactionRecord& row)
{
    if (const auto kind = paymentKind(subscriptions, row))
        return *kind;
    // Callers that classify many rows should pass the ids, since otherwise all rows are scanned
    // again on each call.
    const QHash<QString, QString> firsts = firstPaymentIds ? *firstPaymentIds : firstPaymentIdsByUser(rowsOfType);
    const auto it = firsts.constFind(row.userUid.trimmed());
    if (it != firsts.cend() && it.value() != row.id)
        return SubscriptionPaymentKind::renewal;
    return SubscriptionPaymentKind::initial;
}

bool AccountingSubscriptionLedgerHelper::showsNewRenewSplit(const BillingTransactionFilter& filter)
{
    // Matched by exact filter id, so an id changed elsewhere must be changed here too or its split
    // disappears.
    static const QStringList split{QStringLiteral("store_maintenance"), QStringLiteral("token_purchase"),
                                   QStringLiteral("category_hosting"), QStringLiteral("category_support"),
                                   QStringLiteral("category_deploy")};
    return split.contains(filter.id);
}
