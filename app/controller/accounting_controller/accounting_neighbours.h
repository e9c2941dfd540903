#pragma once
// What the accounting controller needs of its neighbours: the document store's
// live queries and one-shot lookups (as the store access layer offers them),
// the signed-in user's id and the timers of the debounced rebuild.

#include "remote/firebase/crud_firestore/firestore_types.h"

#include "orvane/platform/firebase/document_store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class AppTimer;

class AccountingDocumentStore {
public:
    using Subscription = std::unique_ptr<orvane::platform::firebase::ListenerRegistration>;
    using Documents = std::function<void(const QList<QVariantMap>& documents)>;
    using Failure = std::function<void()>;

    virtual ~AccountingDocumentStore() = default;
    virtual Subscription streamDocumentsConditions(const QString& collectionPath,
                                                   const QList<QueryCondition>& conditions,
                                                   FirestoreConditionStreamOptions options, Documents onData,
                                                   Failure onError) = 0;
    virtual Subscription streamDocuments(const QString& collectionPath, Documents onData, Failure onError) = 0;
    // The subscriptions of one user, live.
    virtual Subscription streamDocumentsWhere(const QString& userId, Documents onData, Failure onError) = 0;
    // None when the lookup failed.
    virtual QCoro::Task<std::optional<QList<QVariantMap>>> getDocumentsWhere(QString collectionPath, QString field,
                                                                             QVariant value) = 0;
};

class AccountingSession {
public:
    virtual ~AccountingSession() = default;
    // None while nobody is signed in.
    virtual std::optional<QString> signedInUserId() = 0;
    virtual std::unique_ptr<AppTimer> createTimer() = 0;
    virtual QDate today() = 0;
};

struct AccountingNeighbours {
    std::shared_ptr<AccountingDocumentStore> documents;
    std::shared_ptr<AccountingSession> session;
};
