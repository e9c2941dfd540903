/*
 * Connects the accounting controller's two interfaces to the application: documents go to
 * CRUDFirestore's static functions, while the user id, timers and date come from the
 * authentication service and AppClock. Neither adapter has data members, so calling
 * accountingNeighbours() again yields new objects over the same underlying services. The streams
 * report store errors through one shared wrapper that reduces them to a bare notification, whereas
 * the one-off read reports its outcome in the optional it returns.
 */
#include "controller/app_wiring/accounting_wiring.h"

#include "infra/clock/app_clock.h"
#include "infra/clock/app_timer.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/plugin_registry.h"

namespace {

class AppAccountingDocumentStore final : public AccountingDocumentStore {
public:
    Subscription streamDocumentsConditions(const QString& collectionPath, const QList<QueryCondition>& conditions,
                                           FirestoreConditionStreamOptions options, Documents onData,
                                           Failure onError) override
    {
        return CRUDFirestore::streamDocumentsConditions(collectionPath, conditions, std::move(options),
                                                        std::move(onData), failure(std::move(onError)));
    }
    Subscription streamDocuments(const QString& collectionPath, Documents onData, Failure onError) override
    {
        return CRUDFirestore::streamDocuments(collectionPath, {}, std::move(onData),
                                              failure(std::move(onError)));
    }
    Subscription streamDocumentsWhere(const QString& userId, Documents onData, Failure onError) override
    {
        return CRUDFirestore::streamDocumentsWhere(userId, std::move(onData), failure(std::move(onError)));
    }
    QCoro::Task<std::optional<QList<QVariantMap>>> getDocumentsWhere(QString collectionPath, QString field,
                                                                     QVariant value) override
    {
        return CRUDFirestore::getDocumentsWhere(std::move(collectionPath), std::move(field),
                                                std::move(value));
    }

private:
    // Turns the interface's argument-free failure callback into the one CRUDFirestore expects; the
    // content of the StoreError is dropped here. An empty onError is tolerated: the wrapper is
    // still handed over and does nothing when it is called.
    static CRUDFirestore::ErrorCallback failure(Failure onError)
    {
        return [onError = std::move(onError)](const CRUDFirestore::StoreError&) {
            if (onError)
                onError();
        };
    }
};

class AppAccountingSession final : public AccountingSession {
public:
    std::optional<QString> signedInUserId() override
    {
        const auto auth =
            orvane::platform::PluginRegistry::instance().service<orvane::platform::firebase::FirebaseAuth>();
        // A missing authentication service and a signed-out account both end as nullopt, so the
        // caller can't tell them apart.
        const auto user = auth ? auth->currentUser() : std::nullopt;
        if (!user)
            return std::nullopt;
        return user->uid;
    }
    std::unique_ptr<AppTimer> createTimer() override { return AppClock::instance().createTimer(); }
    // The calendar day follows the machine's time zone, not UTC: at UTC+2, 23:30 UTC on the 4th is
    // 01:30 on the 5th, and the 5th is returned.
    QDate today() override { return AppClock::instance().nowUtc().toLocalTime().date(); }
};

} // namespace

AccountingNeighbours AppWiring::accountingNeighbours()
{
    return {std::make_shared<AppAccountingDocumentStore>(), std::make_shared<AppAccountingSession>()};
}
