#pragma once
// What the support and roadmap controllers need of their neighbours: live
// queries of the document store, the signed-in user's role, and the
// application's pause and resume hooks.

#include "model/account/user_role.h"
#include "remote/firebase/crud_firestore/firestore_types.h"

#include "orvane/platform/firebase/document_store.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class SupportDocumentStore {
public:
    using Subscription = std::unique_ptr<orvane::platform::firebase::ListenerRegistration>;
    using Documents = std::function<void(const QList<QVariantMap>& documents)>;
    // The store's error, as printed ("[document-store/<code>] <message>").
    using Failure = std::function<void(const QString& error)>;

    virtual ~SupportDocumentStore() = default;
    virtual Subscription stream(const QString& collectionPath, const QList<QueryCondition>& conditions,
                                std::optional<int> limit, Documents onData, Failure onError) = 0;
};

class SupportSession {
public:
    virtual ~SupportSession() = default;
    virtual UserRole signedInRole() = 0;
    // Each called once by the controller; the hooks stay for the application's life.
    virtual void addPauseHook(std::function<void()> onPause) = 0;
    virtual void addResumeHook(std::function<void()> onResume) = 0;
};

struct SupportNeighbours {
    std::shared_ptr<SupportDocumentStore> documents;
    std::shared_ptr<SupportSession> session;
};
