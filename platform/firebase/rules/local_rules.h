#pragma once
// The access rules of the local backend's document store. The store asks them
// before every read and write, for the ActingUser of the operation; whatever no
// rule grants is refused. Service rights pass every rule.

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "orvane/platform/firebase/acting_user.h"

namespace orvane::platform::firebase::rules {

enum class Access {
    Get,    // read one document
    List,   // a document as the result of a query
    Create, // write a document that does not exist
    Update, // write a document that exists
    Delete,
};

// Reads another stored document for a rule (a project's members for its
// chats): its data, or none when it does not exist or cannot be read. Rules
// that need it refuse when the store gives none.
using DocumentLookup = std::function<std::optional<QVariantMap>(const QString& documentPath)>;

struct RuleRequest {
    const ActingUser& user;
    Access access;
    const QStringList& path; // document path segments
    const QVariantMap* before = nullptr; // the stored document, when it exists
    const QVariantMap* after = nullptr;  // the document as the write would leave it
    const DocumentLookup* lookup = nullptr; // stored documents, as before the operation
};

bool allows(const RuleRequest& request);
// Whether a query of the collection may run, decided from its constraints
// alone, never from the documents it would return (else whether a query is
// refused would tell what other users' documents hold). `documentIds` are the
// ids the query is pinned to (a document-id filter), null when it is not: then
// the rules must grant listing any document of the collection.
// `lookup` reads other stored documents (a project's members, for example).
bool allowsQuery(const ActingUser& user, const QStringList& collectionPath, const QStringList* documentIds,
                 const DocumentLookup* lookup = nullptr);

// The fields of Users/{uid} that only the backend changes, with the value a new
// user document may carry (an invalid QVariant: only null or absent).
struct PrivilegedField {
    QString name;
    QVariant defaultValue;
};
const QList<PrivilegedField>& userPrivilegedFields();

} // namespace orvane::platform::firebase::rules
