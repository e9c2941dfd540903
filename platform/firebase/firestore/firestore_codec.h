#pragma once
// Between the document store's types and the document service's wire messages:
// resource names, values, documents, writes (with their preconditions and field
// transforms), structured queries, and gRPC statuses as store errors.
// Includes the generated protocol code: include from .cpp files only.

#include "google/firestore/v1/firestore.pb.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <string>

#include "orvane/platform/firebase/document_query.h"
#include "orvane/platform/firebase/document_snapshot.h"
#include "orvane/platform/firebase/store_error.h"
#include "orvane/platform/firebase/write_batch.h"

namespace grpc {
class Status;
}

namespace orvane::platform::firebase::firestore {

namespace v1 = google::firestore::v1;

// The field path the service reserves for the document's own name.
inline constexpr const char* documentNameField = "__name__";

// "projects/{project}/databases/{database}" and the documents below it.
class ResourceNames {
public:
    ResourceNames(QString projectId, QString databaseId);
    std::string database() const;
    // "projects/p/databases/(default)/documents"
    std::string documentsRoot() const;
    // The full name of a store path ("Users/u1" -> ".../documents/Users/u1").
    std::string nameOf(const QString& path) const;
    // The store path of a full name; none when the name lies outside this database.
    std::optional<QString> pathOf(const std::string& name) const;

private:
    QString m_root;
};

// A field path in the service's form: plain segments ([A-Za-z_][A-Za-z0-9_]*)
// bare, every other one in backticks with \` and \\ escaped.
std::string serviceFieldPath(const QStringList& segments);
// The segments of a field path in the service's form.
StoreResult<QStringList> parseServiceFieldPath(const std::string& text);

// A plain value (see field_value.h); write values and unsupported types give
// "invalid-argument".
StoreResult<void> encodeValue(const QVariant& value, v1::Value* out, int depth = 0);
QVariant decodeValue(const v1::Value& value);
QVariantMap decodeFields(const google::protobuf::Map<std::string, v1::Value>& fields);

QDateTime decodeTimestamp(const google::protobuf::Timestamp& timestamp);
void encodeTimestamp(const QDateTime& time, google::protobuf::Timestamp* out);

// A snapshot of a document the service returned (exists, its data, a version
// taken from its update time in microseconds).
DocumentSnapshot decodeDocument(const v1::Document& document, const QString& path);
DocumentSnapshot missingDocument(const QString& path);

// One write of a batch or transaction. Sets without merge replace the document;
// merging sets and updates carry a field mask; updates require that the
// document exists; write values become field transforms.
StoreResult<v1::Write> encodeWrite(const ResourceNames& names, const WriteOperation& operation);

struct EncodedQuery {
    std::string parent;
    v1::StructuredQuery query;
};
// The query with an explicit final ordering by document name, so ties order by
// id ascending whatever the orderings' directions; document cursors carry the
// document's ordering values and its name.
StoreResult<EncodedQuery> encodeQuery(const ResourceNames& names, const Query& query);

// The store's error for a failed call.
StoreError errorOfStatus(const grpc::Status& status);

} // namespace orvane::platform::firebase::firestore
