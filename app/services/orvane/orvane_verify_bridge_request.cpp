/*
 * Turns the JSON bodies of bridge calls into typed requests, and derives copies of a Firebase
 * request with one location set. Parsing reports no errors: absent, wrongly typed or unknown
 * values end up empty, unset or dropped, and the caller decides whether what remains is enough.
 * The request types read the project root through one shared function, so they agree on which key
 * names it. Text members pass through a common conversion, which lets a number stand where text
 * was expected.
 */
#include "services/orvane/orvane_verify_bridge_request.h"

#include "infra/value/value_changes.h"

#include <QVariantList>

namespace {

// A JSON value "as text": text as it is, null as "", anything else in its
// plain printed form.
QString asText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers print as text here; an object has no text form in QVariant and gives an empty
    // string.
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap& body, const char* key)
{
    const QVariant value = body.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A blank member stays distinct from an absent one: "  " gives a set but empty text, while a
    // missing key gives nullopt. Callers that need a value must therefore test for both.
    return asText(value).trimmed();
}

// The items of a JSON array as trimmed texts, blank ones left out; nothing
// for another value.
QStringList nonBlankTexts(const QVariant& value)
{
    QStringList texts;
    // A single text is not taken as a list of one, so "services": "storage" selects no service.
    if (value.typeId() != QMetaType::QVariantList)
        return texts;
    for (const QVariant& item : value.toList()) {
        // Items are converted before the blank test: [5, " a ", null] gives "5" and "a", since
        // null becomes an empty text.
        const QString text = asText(item).trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// Names must match exactly, including case. An unknown one gives nullopt, which fromJson() skips
// without refusing the rest of the list.
std::optional<FirebaseProvisionableService> serviceNamed(const QString& name)
{
    if (name == QLatin1String("firestore"))
        return FirebaseProvisionableService::firestore;
    if (name == QLatin1String("realtimeDatabase"))
        return FirebaseProvisionableService::realtimeDatabase;
    if (name == QLatin1String("storage"))
        return FirebaseProvisionableService::storage;
    if (name == QLatin1String("cloudFunctions"))
        return FirebaseProvisionableService::cloudFunctions;
    return std::nullopt;
}

} // namespace

QString OrvaneVerifyBridgeJson::projectRootOf(const QVariantMap& body)
{
    for (const char* key : {"projectRoot", "projectPath"}) {
        const QVariant value = body.value(QLatin1String(key));
        // Presence decides, not content: with "projectRoot": "" and "projectPath": "/a" the result
        // is empty, and the server's route() then answers "missing_project_root".
        if (value.isValid() && !value.isNull())
            return asText(value).trimmed();
    }
    return QString();
}

OrvaneVerifyBridgeRequest OrvaneVerifyBridgeRequest::fromJson(const QVariantMap& body)
{
    OrvaneVerifyBridgeRequest request;
    request.projectRoot = OrvaneVerifyBridgeJson::projectRootOf(body);
    const QVariant overrides = body.value(QStringLiteral("contentOverrides"));
    if (overrides.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = overrides.toMap();
        // Contents are not trimmed, unlike other texts, because leading and trailing white space
        // belongs to a file. A null content becomes an empty one, and an entry without a path is
        // dropped.
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!it.key().isEmpty())
                request.contentOverrides.insert(it.key(), asText(it.value()));
    }
    return request;
}

OrvaneFirebaseServicesBridgeRequest OrvaneFirebaseServicesBridgeRequest::fromJson(const QVariantMap& body)
{
    OrvaneFirebaseServicesBridgeRequest request;
    request.projectRoot = OrvaneVerifyBridgeJson::projectRootOf(body);
    request.firebaseProjectId = optionalText(body, "firebaseProjectId");
    request.countryCode = optionalText(body, "countryCode");
    request.basicRegionId = optionalText(body, "basicRegionId");
    request.firestoreLocation = optionalText(body, "firestoreLocation");
    request.rtdbLocation = optionalText(body, "rtdbLocation");
    request.storageLocation = optionalText(body, "storageLocation");
    for (const QString& name : nonBlankTexts(body.value(QStringLiteral("services")))) {
        const auto service = serviceNamed(name);
        // ["storage", "firestore", "storage", "x"] becomes storage, firestore: the repeat and the
        // unknown name add nothing.
        if (service && !request.services.contains(*service))
            request.services.append(*service);
    }
    request.deploy = optionalText(body, "deploy");
    request.destFolder = optionalText(body, "destFolder");
    request.localPaths = nonBlankTexts(body.value(QStringLiteral("localPaths")));
    return request;
}

OrvaneFirebaseServicesBridgeRequest OrvaneFirebaseServicesBridgeRequest::copyWith(const LocationChanges& changes) const
{
    // Changes go into a copy, so a request held by a pending work keeps its values.
    OrvaneFirebaseServicesBridgeRequest copy = *this;
    takeChange(copy.firestoreLocation, changes.firestoreLocation);
    takeChange(copy.rtdbLocation, changes.rtdbLocation);
    takeChange(copy.storageLocation, changes.storageLocation);
    return copy;
}

OrvaneFirebaseServicesBridgeRequest OrvaneFirebaseServicesBridgeRequest::withLocation(const QString& location,
                                                                                      FirebaseProvisionableService service) const
{
    const QString trimmed = location.trimmed();
    switch (service) {
    case FirebaseProvisionableService::firestore:
        // The designated initialiser leaves the other two locations unset in the changes, so just
        // this service's location is named.
        return copyWith({.firestoreLocation = trimmed});
    case FirebaseProvisionableService::realtimeDatabase:
        return copyWith({.rtdbLocation = trimmed});
    case FirebaseProvisionableService::storage:
        return copyWith({.storageLocation = trimmed});
    case FirebaseProvisionableService::cloudFunctions:
        break;
    }
    return *this;
}

OrvaneAskBridgeRequest OrvaneAskBridgeRequest::fromJson(const QVariantMap& body)
{
    // The whole body is kept as the payload, so the ask handler can read members that have no
    // typed field.
    return OrvaneAskBridgeRequest{OrvaneVerifyBridgeJson::projectRootOf(body), body};
}
