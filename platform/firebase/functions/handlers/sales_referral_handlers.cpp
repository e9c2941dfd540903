/*
 * Joins a signed-in user to another user's sales portfolio through that user's code. A query
 * outside the transaction finds who holds the code, then a transaction reads both users' documents
 * again, repeats the checks that may have gone stale and writes both sides together. Refusals
 * found inside the transaction travel out through a shared local variable and are thrown only
 * after it has ended.
 */
#include "firebase/functions/handlers/sales_referral_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"

#include "orvane/platform/firebase/document_store.h"

#include <QDebug>
#include <QRegularExpression>

namespace orvane::platform::firebase {

using FieldValue::increment;
using FieldValue::serverTimestamp;

namespace {

const QString referralUsersCollection = QStringLiteral("Users");
const QString codeField = QStringLiteral("salesReferralCode");
const QString expiresField = QStringLiteral("salesReferralCodeExpiresAt");
// Doubles as the mark that an account has joined: empty or absent means it is still free to apply
// a code.
const QString ownerField = QStringLiteral("salesPortfolioOwnerUid");
const QString claimedField = QStringLiteral("salesReferralClaimedAt");
const QString memberCountField = QStringLiteral("salesPortfolioMemberCount");

CallableError referralRefusal(const char* status, const char* message)
{
    return CallableError(QString::fromLatin1(status), QString::fromUtf8(message));
}

// Used both for a code nobody holds and for one that changed during the call, so the caller gets
// the same answer in either case.
CallableError notValid()
{
    return referralRefusal("NOT_FOUND", "That referral code is not valid.");
}

// Expects `code` already trimmed and in upper case, since only the stored side is normalised here.
// A missing or null expiry means the code does not expire; an expiry equal to `now` counts as
// expired, because the comparison is strict.
bool isCurrentCodeOf(const QVariantMap& owner, const QString& code, const QDateTime& now)
{
    if (owner.value(codeField).toString().trimmed().toUpper() != code)
        return false;
    const QVariant expires = owner.value(expiresField);
    return !expires.isValid() || expires.isNull() || expires.toDateTime() > now;
}

// Takes its parameters by value because the coroutine suspends: references could dangle by the
// time it resumes.
QCoro::Task<QVariant> applySalesReferralCode(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to apply a referral code."));
    static const QRegularExpression shape(QStringLiteral("^[A-Z0-9]{8}$"));
    // Normalising comes before the shape check and the query: " ab12cd34 " becomes "AB12CD34",
    // which passes the pattern and is the exact text the query compares.
    const QString code = textArgument(call.data, "code").trimmed().toUpper();
    if (!shape.match(code).hasMatch())
        throw referralRefusal("INVALID_ARGUMENT", "Enter a valid 8-character referral code.");

    // Read once, so both expiry checks use the same instant; the second can fail only because the
    // owner's document has changed.
    const QDateTime now = context.now();
    // Queries and transaction functions are named, not built inside co_await:
    // g++ 12 mishandles temporaries there.
    Query holders(referralUsersCollection);
    // Two documents are enough to tell a single holder from a shared code.
    holders.where(codeField, FilterOperator::Equal, code).limitTo(2);
    auto runQueryTask = context.serviceStore->runQuery(holders);
    const StoreResult<platform::firebase::QuerySnapshot> found = co_await runQueryTask;
    if (!found)
        throw storeFailure("applySalesReferralCode", found.error());
    if (found.value().documents.isEmpty())
        throw notValid();
    if (found.value().documents.size() > 1)
        qWarning().noquote() << "applySalesReferralCode: a referral code is held by more than one user";
    const QString ownerUid = found.value().documents.first().id;
    if (ownerUid == uid)
        throw referralRefusal("INVALID_ARGUMENT", "You cannot use your own referral code.");
    // Checked ahead of the transaction so that an expired code gets its own message; the later
    // check answers only that the code is not valid.
    if (!isCurrentCodeOf(found.value().documents.first().data, code, now))
        throw referralRefusal("FAILED_PRECONDITION", "That referral code has expired.");

    // Carries the exact refusal out of the transaction function, whose own result can hold only a
    // value or a store error.
    std::optional<CallableError> refused;
    const QString callerPath = documentPathOf(referralUsersCollection, uid);
    const QString ownerPath = documentPathOf(referralUsersCollection, ownerUid);
    const platform::firebase::TransactionFunction attempt =
        [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
            auto getTask = transaction.get(callerPath);
            const StoreResult<DocumentSnapshot> caller = co_await getTask;
            if (!caller)
                co_return caller.error();
            // Both documents are read before either is written, the order Firestore transactions
            // require.
            auto getTask2 = transaction.get(ownerPath);
            const StoreResult<DocumentSnapshot> owner = co_await getTask2;
            if (!owner)
                co_return owner.error();
            const auto end = [&](CallableError error) -> StoreResult<QVariant> {
                refused = std::move(error);
                return refusedInTransaction();
            };
            // The code may have been rotated since the lookup.
            if (!owner.value().exists || !isCurrentCodeOf(owner.value().data, code, now))
                co_return end(notValid());
            if (!caller.value().exists)
                co_return end(referralRefusal("FAILED_PRECONDITION", "Your profile was not found. Sign in again."));
            const QString currentOwner = caller.value().data.value(ownerField).toString().trimmed();
            // Makes a repeated call harmless: if the first one took the owner's count from 4 to 5,
            // the second returns here and leaves it at 5, with the claim time untouched.
            if (currentOwner == ownerUid)
                co_return QVariant(false); // applied before: nothing to change
            if (!currentOwner.isEmpty())
                co_return end(
                    referralRefusal("ALREADY_EXISTS", "A referral code was already applied to this account."));
            // The link and the count belong to one transaction, so a member is not recorded
            // without being counted.
            transaction.update(callerPath, QVariantMap{{ownerField, ownerUid}, {claimedField, serverTimestamp()}});
            transaction.update(ownerPath, QVariantMap{{memberCountField, increment(qint64(1))}});
            co_return QVariant(true);
        };
    auto runTransactionTask = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask;
    // Tested before the store result, since a refusal also ends the transaction without success
    // and would otherwise be reported as a store failure.
    if (refused)
        throw *refused;
    if (!committed)
        throw storeFailure("applySalesReferralCode", committed.error());
    co_return QVariantMap{{QStringLiteral("ok"), true}};
}

} // namespace

void installSalesReferralHandlers(CallableEndpointServer& server, const EndpointContext& context)
{
    // The handler keeps its own copy of the context, as it runs long after this function has
    // returned.
    server.setHandler(QStringLiteral("apply-sales-referral-code"),
                      [context](CallableCall call) { return applySalesReferralCode(context, std::move(call)); });
}

} // namespace orvane::platform::firebase
