/*
 * Lets administrators ban accounts and adjust token balances. Each call first establishes the
 * caller's rank from their stored document, then validates the target and the arguments, and
 * compares ranks once the target's document has been read. Balance changes run in a transaction
 * that also writes a ledger row, so the two are stored together or not at all.
 */
#include "firebase/functions/handlers/user_admin_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"
#include "firebase/functions/handlers/ai_turn_billing_handlers.h"

#include "orvane/platform/firebase/document_store.h"

#include <QUuid>

#include <limits>

namespace orvane::platform::firebase {

namespace {

const QString adminUsersCollection = QStringLiteral("Users");

// Ignores case and surrounding spaces, so " SuperAdmin " gives "superadmin". A missing field gives
// an empty text, which matches no role.
QString roleOf(const QVariantMap& user)
{
    return user.value(QStringLiteral("userRole")).toString().trimmed().toLower();
}

bool isSuperAdmin(const QVariantMap& user)
{
    return roleOf(user) == QLatin1String("superadmin");
}

// Made only by requireAdministrator, so holding one means the role check has passed; `superAdmin`
// false then means a plain admin.
struct Staff {
    QString uid;
    bool superAdmin = false;
};

// The caller, refused unless their own stored document names them admin or
// super admin.
QCoro::Task<Staff> requireAdministrator(const EndpointContext& context, const CallableCall& call, const char* endpoint)
{
    // The reference parameters stay valid across the suspension below because each caller keeps
    // `context` and `call` in its own frame while awaiting this task.
    const QString uid = requireCaller(call, QStringLiteral("Sign in first."));
    auto getTask = context.serviceStore->getDocument(documentPathOf(adminUsersCollection, uid));
    const StoreResult<DocumentSnapshot> found = co_await getTask;
    if (!found)
        throw storeFailure(endpoint, found.error());
    const QString role = roleOf(found.value().data);
    if (role != QLatin1String("admin") && role != QLatin1String("superadmin"))
        throw CallableError(QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Only administrators may do this."));
    co_return Staff{uid, role == QLatin1String("superadmin")};
}

// The result becomes one segment of a document path. A slash is refused because "a/b/c" would
// address a nested document instead of a user.
QString targetOf(const CallableCall& call)
{
    const QString target = textArgument(call.data, "targetUid").trimmed();
    if (target.isEmpty() || target.contains(QLatin1Char('/')))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Name the user."));
    return target;
}

CallableError notFound()
{
    return CallableError(QStringLiteral("NOT_FOUND"), QStringLiteral("That user was not found."));
}

QCoro::Task<QVariant> adminSetUserBanned(EndpointContext context, CallableCall call)
{
    auto checking = requireAdministrator(context, call, "adminSetUserBanned");
    const Staff staff = co_await checking;
    const QString target = targetOf(call);
    const QVariant banned = call.data.toMap().value(QStringLiteral("banned"));
    // Demands a real boolean: through plain conversion a missing flag would read as false and lift
    // a ban.
    if (banned.typeId() != QMetaType::Bool)
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Say whether the user is banned."));
    if (target == staff.uid)
        throw CallableError(QStringLiteral("FAILED_PRECONDITION"), QStringLiteral("You cannot ban yourself."));
    const QString path = documentPathOf(adminUsersCollection, target);
    auto getTask = context.serviceStore->getDocument(path);
    const StoreResult<DocumentSnapshot> found = co_await getTask;
    if (!found)
        throw storeFailure("adminSetUserBanned", found.error());
    if (!found.value().exists)
        throw notFound();
    // Rank matters only for super admins as targets; a plain admin may still ban another admin.
    if (isSuperAdmin(found.value().data) && !staff.superAdmin)
        throw CallableError(QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Only a super admin may ban a super admin."));
    auto updateTask = context.serviceStore->updateDocument(
        path, QVariantMap{{QStringLiteral("isBanned"), banned.toBool()}, {QStringLiteral("updatedAt"), context.now()}});
    const StoreResult<void> written = co_await updateTask;
    if (!written)
        throw storeFailure("adminSetUserBanned", written.error());
    co_return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("isBanned"), banned.toBool()}};
}

// Refusals that depend on the target's document are decided inside the transaction and reported
// after it through local flags, while argument errors are thrown before it starts.
QCoro::Task<QVariant> adminSetUserTokenBalance(EndpointContext context, CallableCall call)
{
    auto checking = requireAdministrator(context, call, "adminSetUserTokenBalance");
    const Staff staff = co_await checking;
    const QString target = targetOf(call);
    const QVariantMap args = call.data.toMap();
    const QString mode = args.value(QStringLiteral("mode")).toString();
    // The balance arithmetic relies on this check, as its last branch takes anything other than
    // set or add to be subtract.
    if (mode != QLatin1String("set") && mode != QLatin1String("add") && mode != QLatin1String("subtract"))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("The mode is set, add or subtract."));
    const QVariant amountValue = args.value(QStringLiteral("amount"));
    bool whole = false;
    const qint64 amount = amountValue.toLongLong(&whole);
    // Conversion alone is too lenient: the text "5" and the value true would both pass as numbers,
    // so their types are refused. 2.5 converts to a neighbouring whole number, which the
    // comparison with the original then exposes. Refusing negatives also keeps add from lowering a
    // balance.
    if (!whole || amountValue.typeId() == QMetaType::QString || amountValue.typeId() == QMetaType::Bool || amount < 0
        || double(amount) != amountValue.toDouble())
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("The amount is a whole number, zero or more."));
    const QString note = args.value(QStringLiteral("note")).toString().trimmed().left(500);
    if (target == staff.uid)
        throw CallableError(QStringLiteral("FAILED_PRECONDITION"),
                            QStringLiteral("You cannot change your own token balance."));

    const QString path = documentPathOf(adminUsersCollection, target);
    // One instant serves both writes, so the user's update time equals the ledger row's creation
    // time.
    const QDateTime now = context.now();
    qint64 balanceAfter = 0;
    bool missing = false;
    bool outranked = false;
    // Captures by reference, which works because this coroutine's frame, holding the locals and
    // the named function, lives until the transaction has been awaited.
    const TransactionFunction attempt = [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
        auto getTask = transaction.get(path);
        const StoreResult<DocumentSnapshot> user = co_await getTask;
        if (!user)
            co_return user.error();
        if (!user.value().exists) {
            missing = true;
            co_return refusedInTransaction();
        }
        if (isSuperAdmin(user.value().data) && !staff.superAdmin) {
            outranked = true;
            co_return refusedInTransaction();
        }
        // Read inside the transaction, so the new balance builds on the value being replaced; an
        // absent field counts as 0.
        const qint64 before = user.value().data.value(QStringLiteral("tokenBalance")).toLongLong();
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        // Add stops at the largest qint64, and comparing with `most - amount` tests this without
        // overflowing. Subtract stops at zero: 30 minus 50 gives 0, and 50 minus 30 gives 20.
        if (mode == QLatin1String("set"))
            balanceAfter = amount;
        else if (mode == QLatin1String("add"))
            balanceAfter = before > most - amount ? most : before + amount;
        else
            balanceAfter = before > amount ? before - amount : 0;
        transaction.update(path, QVariantMap{{QStringLiteral("tokenBalance"), balanceAfter},
                                             {QStringLiteral("updatedAt"), now}});
        // Records the change that took effect, with its sign, not the amount asked for:
        // subtracting 50 from 30 logs -30, and setting 30 to 100 logs 70.
        QVariantMap row{{QStringLiteral("userUid"), target},
                        {QStringLiteral("type"), QStringLiteral("adjustment")},
                        {QStringLiteral("category"), QStringLiteral("token")},
                        {QStringLiteral("amount"), balanceAfter - before},
                        {QStringLiteral("createdAt"), now},
                        {QStringLiteral("adminUid"), staff.uid}};
        if (!note.isEmpty())
            row.insert(QStringLiteral("note"), note);
        // A fresh UUID gives each adjustment its own row, so repeated changes to one user do not
        // overwrite each other.
        transaction.set(documentPathOf(AiTurnLedger::historyCollection,
                                       QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
                        row);
        co_return QVariant(true);
    };
    auto runTransactionTask = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask;
    // The flags come before the store result, so a refusal reaches the caller with its own status
    // and not as a store failure.
    if (missing)
        throw notFound();
    if (outranked)
        throw CallableError(QStringLiteral("PERMISSION_DENIED"),
                            QStringLiteral("Only a super admin may change a super admin's token balance."));
    if (!committed)
        throw storeFailure("adminSetUserTokenBalance", committed.error());
    co_return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("tokenBalance"), balanceAfter}};
}

} // namespace

void installUserAdminHandlers(CallableEndpointServer& server, const EndpointContext& context)
{
    // Each handler copies the context, because it is called after this function has returned.
    server.setHandler(QStringLiteral("admin-set-user-banned"),
                      [context](CallableCall call) { return adminSetUserBanned(context, std::move(call)); });
    server.setHandler(QStringLiteral("admin-set-user-token-balance"),
                      [context](CallableCall call) { return adminSetUserTokenBalance(context, std::move(call)); });
}

} // namespace orvane::platform::firebase
