/*
 * Credits a user once with tokens and a stretch of AI access, using a ledger row as the record
 * that it happened. start() listens to the user documents and runs grantOnce for users not yet in
 * m_done, while grant() runs it for one user on request. grantOnce decides and writes within a
 * single transaction, so the row, not m_done, is what prevents a double credit; m_done just saves
 * repeated attempts within one run.
 */
#include "firebase/functions/handlers/development_grants.h"

#include "firebase/functions/handlers/ai_turn_billing_handlers.h"
#include "firebase/common/guarded_start.h"

#include "orvane/platform/firebase/document_store.h"

#include <QDebug>

namespace orvane::platform::firebase {

namespace {

const QString grantUsersCollection = QStringLiteral("Users");
const QString aiAccess = QStringLiteral("aiAccessExpiresAt");

QCoro::Task<bool> grantOnce(EndpointContext context, DevelopmentGrantOptions options, QString uid)
{
    const QDateTime now = context.now();
    const QString userPath = documentPathOf(grantUsersCollection, uid);
    const QString rowPath = documentPathOf(AiTurnLedger::historyCollection, DevelopmentGrants::rowPrefix + uid);
    const platform::firebase::TransactionFunction attempt =
        [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
        auto getTask = transaction.get(rowPath);
        const StoreResult<DocumentSnapshot> row = co_await getTask;
        if (!row)
            co_return row.error();
        auto getTask2 = transaction.get(userPath);
        const StoreResult<DocumentSnapshot> user = co_await getTask2;
        if (!user)
            co_return user.error();
        // An existing row means the grant was made. Without a user document there is nothing to
        // credit, and no row is written, so the grant stays open for later.
        if (row.value().exists || !user.value().exists)
            co_return QVariant(false);
        const QVariantMap& data = user.value().data;
        bool ok = false;
        // A missing or non-numeric balance leaves ok false and counts as 0. A balance of 500 with
        // a grant of 1000 tokens becomes 1500.
        const qint64 balance = data.value(QStringLiteral("tokenBalance")).toLongLong(&ok);
        QVariantMap fields{{QStringLiteral("tokenBalance"), (ok ? balance : 0) + options.tokens}};
        const QDateTime accessEnd = now.addDays(options.aiAccessDays);
        const QVariant current = data.value(aiAccess);
        // The end only moves forward: on 1 May with 30 days it becomes 31 May, but a stored 10
        // June stays. A missing value, or one that is not a date and time, is replaced.
        if (options.aiAccessDays > 0 && (current.typeId() != QMetaType::QDateTime || current.toDateTime() < accessEnd))
            fields.insert(aiAccess, accessEnd);
        transaction.update(userPath, fields);
        transaction.set(rowPath, QVariantMap{{QStringLiteral("userUid"), uid},
                                             {QStringLiteral("type"), QStringLiteral("credit")},
                                             {QStringLiteral("category"), QStringLiteral("token")},
                                             {QStringLiteral("amount"), options.tokens},
                                             {QStringLiteral("createdAt"), now},
                                             {QStringLiteral("note"), DevelopmentGrants::note}});
        co_return QVariant(true);
    };
    auto runTransactionTask = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask;
    if (!committed) {
        qWarning().noquote() << "DevelopmentGrants.grant: store failure:" << committed.error().toString();
        co_return false;
    }
    co_return committed.value().toBool();
}

} // namespace

DevelopmentGrants::DevelopmentGrants(EndpointContext context, DevelopmentGrantOptions options)
    : m_context(std::move(context)), m_options(options)
{
}

// Defined here because the header only forward-declares ListenerRegistration, and unique_ptr needs
// the full type to destroy it.
DevelopmentGrants::~DevelopmentGrants() = default;

QCoro::Task<bool> DevelopmentGrants::grant(QString uid)
{
    if (!m_options.enabled() || uid.isEmpty())
        co_return false;
    QCoro::Task<bool> granting = grantOnce(m_context, m_options, uid);
    co_return co_await granting;
}

void DevelopmentGrants::start()
{
    if (!m_options.enabled() || m_listener)
        return;
    // Each user is looked at once per run; a grant that failed is tried again
    // at the next change of the collection.
    const auto attempt = [context = m_context, options = m_options,
                          done = m_done](const StoreResult<QuerySnapshot>& event) {
        if (!event)
            return;
        for (const DocumentSnapshot& user : event.value().documents) {
            if (done->contains(user.id))
                continue;
            // Marked before the task starts, because another snapshot may arrive while it runs,
            // such as the one caused by the grant's own update of the user document.
            done->insert(user.id);
            // The lambda captures nothing and takes its values as parameters, which are copied
            // into the coroutine. Captures would be gone once the temporary lambda is destroyed,
            // while the task may still be running.
            startGuarded([](EndpointContext context, DevelopmentGrantOptions options, QString uid,
                            std::shared_ptr<QSet<QString>> done) -> QCoro::Task<void> {
                QCoro::Task<bool> granting = grantOnce(context, options, uid);
                co_await granting;
                // grantOnce answers false for a failure and for "had it already";
                // only a missing grant row means it must be tried again.
                QCoro::Task<StoreResult<DocumentSnapshot>> reading = context.serviceStore->getDocument(
                    documentPathOf(AiTurnLedger::historyCollection, rowPrefix + uid));
                const StoreResult<DocumentSnapshot> row = co_await reading;
                // A failed read clears the mark too; if the row does exist, the next attempt finds
                // it and credits nothing.
                if (!row || !row.value().exists)
                    done->remove(uid);
            }(context, options, user.id, done),
                         QStringLiteral("Development grant for ") + user.id);
        }
    };
    m_listener = m_context.serviceStore->listenQuery(platform::firebase::Query(grantUsersCollection), attempt);
}

} // namespace orvane::platform::firebase
