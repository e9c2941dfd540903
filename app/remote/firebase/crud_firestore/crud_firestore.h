#pragma once
// The only way the application reads and writes the cloud document store.
//
// Every document an operation reads comes back as its data map with the
// document id under "uid" (replacing a stored "uid"). One-shot operations never
// throw: they print "CRUDFirestore.<operation>: <error>" and return their
// failure value (none, false, an empty list or a failed outcome). Streams pass
// store errors to their error callback. The store is the DocumentStore
// registered in the plugin registry, acting as the signed-in user, looked up
// on every call: the operations keep no state and are called as
// CRUDFirestore::operation(...). The remote error log, which does keep state,
// is FirestoreErrorLog (firestore_error_log.h).

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "orvane/platform/firebase/document_store.h"
#include "remote/firebase/crud_firestore/firestore_types.h"

class CRUDFirestore {
public:
    using DocumentSnapshot = orvane::platform::firebase::DocumentSnapshot;
    using StoreError = orvane::platform::firebase::StoreError;
    using Subscription = std::unique_ptr<orvane::platform::firebase::ListenerRegistration>;
    using ErrorCallback = std::function<void(const StoreError& error)>;

    static constexpr int memberProjectsPageSize = 10;
    static constexpr int projectIdsPerQuery = 30;
    static constexpr int deletePageSize = 100;
    static constexpr std::chrono::seconds batchRetryPause{2};
    static constexpr int conditionalWriteAttempts = 2;
    static constexpr std::chrono::seconds conditionalWriteTimeout{15};

    CRUDFirestore() = delete;

    using WhereOptions = FirestoreWhereOptions;
    using PageOptions = FirestorePageOptions;
    using StreamOptions = FirestoreStreamOptions;
    using ConditionStreamOptions = FirestoreConditionStreamOptions;

    // --- Reads and writes ---------------------------------------------------
    static QCoro::Task<std::optional<QString>> setDocument(QString collectionPath, QVariantMap data, QString documentId,
                                                           bool isMerge = false);
    static QCoro::Task<bool> updateDocument(QString collectionPath, QVariantMap data, QString documentId);
    // None both when the document is missing and when the read failed.
    static QCoro::Task<std::optional<QVariantMap>> getDocument(QString collectionPath, QString documentId);
    // Tells the three apart; a failure is printed as "CRUDFirestore.readDocument: ...".
    static QCoro::Task<FirestoreDocumentRead> readDocument(QString collectionPath, QString documentId);
    static QCoro::Task<std::optional<QList<QVariantMap>>> getDocuments(QString collectionPath);
    static QCoro::Task<std::optional<QList<QVariantMap>>> getDocumentsWhere(QString collectionPath, QString field,
                                                                            QVariant value, WhereOptions options = {});
    static QCoro::Task<std::optional<FirestorePageResult>> getDocumentsConditionsPage(QString collectionPath,
                                                                                      QList<QueryCondition> conditions,
                                                                                      int pageSize,
                                                                                      PageOptions options = {});
    static QCoro::Task<std::optional<FirestorePageResult>> getDocumentsPage(std::optional<DocumentSnapshot> cursor);
    static QCoro::Task<std::optional<FirestorePageResult>> searchMemberProjectsByNamePage(
        QString userId, QString namePrefix, std::optional<DocumentSnapshot> cursor);
    static QCoro::Task<std::optional<FirestorePageResult>> getMemberProjectsRecentPage(
        QString userId, std::optional<DocumentSnapshot> cursor);
    static QCoro::Task<QList<QVariantMap>> getProjectDocumentsByIds(QStringList projectIds);
    static QCoro::Task<std::optional<QList<QVariantMap>>> getReadableProjectDocumentsByIds(QStringList projectIds);
    static QCoro::Task<std::optional<QVariantMap>> getSubcollectionDocument(QString feedbackId);
    // The same read with its outcome: present, missing, or failed with the error.
    static QCoro::Task<FirestoreDocumentRead> readSubcollectionDocument(QString feedbackId);
    static QCoro::Task<std::optional<QString>> setSubcollectionDocument(QVariantMap data, QString subDocumentId,
                                                                        QString parentCollectionPath,
                                                                        QString parentDocumentId,
                                                                        QString subcollectionName,
                                                                        bool isMerge = false);
    static QCoro::Task<bool> deleteSubcollectionDocument(QString presenceDocumentId, QString projectId);

    // --- Live streams -------------------------------------------------------
    // Each delivers the current state first, then every change, until the
    // subscription is destroyed (or `context` is).
    static Subscription streamDocument(const QString& collectionPath, const QString& documentId,
                                       std::function<void(const QVariantMap& document)> onData,
                                       ErrorCallback onError = {}, QObject* context = nullptr);
    static Subscription streamDocumentSnapshots(const QString& collectionPath, StreamOptions options,
                                                std::function<void(const FirestoreSnapshotEvent& event)> onData,
                                                ErrorCallback onError = {}, QObject* context = nullptr);
    static Subscription streamDocuments(const QString& collectionPath, StreamOptions options,
                                        std::function<void(const QList<QVariantMap>& documents)> onData,
                                        ErrorCallback onError = {}, QObject* context = nullptr);
    static Subscription streamDocumentsConditions(const QString& collectionPath,
                                                  const QList<QueryCondition>& conditions,
                                                  ConditionStreamOptions options,
                                                  std::function<void(const QList<QVariantMap>& documents)> onData,
                                                  ErrorCallback onError = {}, QObject* context = nullptr);
    static Subscription streamSubcollectionDocuments(const QString& projectId,
                                                     std::function<void(const QList<QVariantMap>& documents)> onData,
                                                     ErrorCallback onError = {}, QObject* context = nullptr);
    // The projects that list `userId` among their members.
    static Subscription streamMemberProjects(const QString& userId,
                                             std::function<void(const QList<QVariantMap>& documents)> onData,
                                             ErrorCallback onError = {}, QObject* context = nullptr);
    static Subscription streamDocumentsWhere(const QString& userId,
                                             std::function<void(const QList<QVariantMap>& documents)> onData,
                                             ErrorCallback onError = {}, QObject* context = nullptr);

    // --- Batches, recursive deletes and conditional writes ------------------
    static QCoro::Task<bool> commitDocumentSets(QString collectionPath, QList<FirestoreDocumentSet> sets);
    // Every write of `batch` or none of them.
    static QCoro::Task<bool> commitBatch(orvane::platform::firebase::WriteBatch batch);
    static QCoro::Task<bool> deleteDocument(QString collectionPath, QString documentId);
    static QCoro::Task<bool> deleteCollectionDocuments(QString collectionPath);
    static QCoro::Task<bool> deleteDocumentsWhere(QString collectionPath, QString field, QVariant value);
    static QCoro::Task<FirestoreCasOutcome> setDocumentIfShaMatches(QString collectionPath, QVariantMap data,
                                                                    QString documentId,
                                                                    std::optional<QString> expectedSha);
    static QCoro::Task<FirestoreCreateOutcome> createSubcollectionDocumentIfAbsent(QVariantMap data,
                                                                                   QString feedbackId);
    // The sub-collections deleted with a document at this path.
    static QStringList knownSubcollections(const QStringList& documentPathSegments);

private:
    static std::shared_ptr<orvane::platform::firebase::DocumentStore> store(const QString& operation);
    // The store for a stream; without one, `onError` hears of it.
    static std::shared_ptr<orvane::platform::firebase::DocumentStore> streamStore(const QString& operation,
                                                                                  const ErrorCallback& onError);
    static void print(const QString& operation, const QString& error);

    static QCoro::Task<FirestoreDocumentRead> readAs(QString operation, QString collectionPath, QString documentId);
    static QCoro::Task<std::optional<FirestorePageResult>> runPage(QString operation,
                                                                   orvane::platform::firebase::Query query,
                                                                   int pageSize);
    static Subscription listenList(const QString& operation, const orvane::platform::firebase::Query& query,
                                   std::function<void(const QList<QVariantMap>& documents)> onData,
                                   ErrorCallback onError, QObject* context);
    static QCoro::Task<orvane::platform::firebase::StoreResult<void>>
    deleteDocumentRecursively(std::shared_ptr<orvane::platform::firebase::DocumentStore> store, QString documentPath);
    static QCoro::Task<orvane::platform::firebase::StoreResult<void>>
    deleteCollectionRecursively(std::shared_ptr<orvane::platform::firebase::DocumentStore> store,
                                QString collectionPath);
};

// The read form of a stored document: its data with "uid" set to its id.
QVariantMap readDocumentMap(const orvane::platform::firebase::DocumentSnapshot& snapshot);
