#pragma once
// The access rules of the local backend's document store. The store asks them
// before every read and write, for the ActingUser of the operation; whatever no
// rule grants is refused. Service rights pass every rule.

#include <QStringList>
#include <QVariantMap>

#include <QHash>
#include <QVariant>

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

// Reads a stored document by its path (none when it does not exist), for rules
// that depend on another document: a user's role, a project's members.
using DocumentReader = std::function<std::optional<QVariantMap>(const QString& path)>;
// The same reader, under the name the chat rules use.
using DocumentLookup = DocumentReader;
// The stored documents of a collection whose fields equal the given values, at
// most `limit` of them, for rules that depend on documents they cannot name by
// path (an invitation of the user to a project).
using DocumentFinder = std::function<QList<QVariantMap>(const QString& collectionPath,
                                                        const QHash<QString, QVariant>& equals, int limit)>;

// What a query asks for, as far as a rule may decide on it: the fields it pins
// with == and with array-contains, and the document ids it is limited to.
struct QueryConstraints {
    QHash<QString, QVariant> equals;
    QHash<QString, QVariant> arrayContains;
    const QStringList* documentIds = nullptr; // null: not limited to ids
};

struct RuleRequest {
    const ActingUser& user;
    Access access;
    const QStringList& path; // document path segments
    const QVariantMap* before = nullptr; // the stored document, when it exists
    const QVariantMap* after = nullptr;  // the document as the write would leave it
    DocumentReader read = {};            // empty: rules that need other documents refuse
    // For a write of a batch: other documents as the batch would leave them
    // (empty: as stored, the same as `read`).
    DocumentReader readAfter = {};
    DocumentFinder find = {};            // empty: rules that need to search refuse
};

bool allows(const RuleRequest& request);
// Whether a query of the collection may run, decided from its constraints
// alone, never from the documents it would return (else whether a query is
// refused would tell what other users' documents hold): from a rule of its own
// for the collection where one exists (it may read other documents, such as
// the parent project's members), else from listing rules. `documentIds` are
// the ids the query is pinned to (a document-id filter), null when it is not:
// then the rules must grant listing any document of the collection.
bool allowsQuery(const ActingUser& user, const QStringList& collectionPath, const QueryConstraints& constraints,
                 const DocumentReader& read = {});

// The fields of Users/{uid} that only the backend changes, with the value a new
// user document may carry (an invalid QVariant: only null or absent).
struct PrivilegedField {
    QString name;
    QVariant defaultValue;
};
const QList<PrivilegedField>& userPrivilegedFields();

// The verified e-mail of a user document, trimmed and lower-cased: the address
// of "userProvider" when its "emailVerified" is the boolean true, else none.
std::optional<QString> verifiedEmailOf(const QVariantMap* userDocument);

} // namespace orvane::platform::firebase::rules
