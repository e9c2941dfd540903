#pragma once
// The value types of CRUDFirestore's operations.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include "orvane/platform/firebase/document_snapshot.h"
#include "orvane/platform/firebase/store_error.h"

// The filter operators, in their fixed order.
enum class QueryType {
    isEqualTo,
    isNotEqualTo,
    isGreaterThanOrEqualTo,
    isLessThanOrEqualTo,
    whereIn,
    arrayContainsAny,
};

struct QueryCondition {
    QString field;
    QVariant value; // a list for whereIn and arrayContainsAny
    QueryType queryType = QueryType::isEqualTo;
};

struct QueryDescending {
    QString orderByField;
    bool isDescending = false;
};

struct FirestorePageResult {
    QList<QVariantMap> documents;
    orvane::platform::firebase::DocumentSnapshot lastDocument; // the cursor of the next page
    bool hasMore = false;
};

struct FirestoreSnapshotEvent {
    QList<QVariantMap> documents;
    bool isFromCache = false;
};

enum class FirestoreCasOutcome { saved, conflict, failed };
enum class FirestoreCreateOutcome { created, alreadyExists, failed };

// A document set of a batch: document id and data.
using FirestoreDocumentSet = QPair<QString, QVariantMap>;

// Named arguments of CRUDFirestore's queries and streams.
struct FirestoreWhereOptions {
    QString orderByField;
    bool isDescending = false;
    std::optional<int> limit;
};
struct FirestorePageOptions {
    QString orderByField;             // ordered descending
    QList<QueryDescending> orderings; // when given, used instead of orderByField
    std::optional<orvane::platform::firebase::DocumentSnapshot> startAfter;
};
struct FirestoreStreamOptions {
    QString orderByField;
    bool isDescending = false;
    std::optional<int> limit;
};
struct FirestoreConditionStreamOptions {
    QString orderByField;
    bool isDescending = true;
    std::optional<int> limit;
};

// A read that tells a missing document from a failed read.
struct FirestoreDocumentRead {
    enum class Status { exists, missing, failed };
    Status status = Status::failed;
    QVariantMap document; // the read document (with "uid") when it exists
    std::optional<orvane::platform::firebase::StoreError> error; // when failed

    bool exists() const { return status == Status::exists; }
    bool failed() const { return status == Status::failed; }
};
