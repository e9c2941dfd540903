#pragma once
// The typed calls the agent makes on the IDE's callback bridge, parsed from
// their JSON bodies. Members of other types than expected are read as text
// where the member may be text, and ignored otherwise.

#include "services/firebase/firebase_services_types.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>


struct OrvaneVerifyBridgeRequest {
    QString projectRoot;
    QMap<QString, QString> contentOverrides;

    static OrvaneVerifyBridgeRequest fromJson(const QVariantMap& body);
};

struct OrvaneFirebaseServicesBridgeRequest {
    QString projectRoot;
    std::optional<QString> firebaseProjectId;
    std::optional<QString> countryCode;
    std::optional<QString> basicRegionId;
    std::optional<QString> firestoreLocation;
    std::optional<QString> rtdbLocation;
    std::optional<QString> storageLocation;
    // In order of first appearance, each once.
    QList<FirebaseProvisionableService> services;
    std::optional<QString> deploy;
    std::optional<QString> destFolder;
    QStringList localPaths;

    static OrvaneFirebaseServicesBridgeRequest fromJson(const QVariantMap& body);

    struct LocationChanges {
        std::optional<QString> firestoreLocation;
        std::optional<QString> rtdbLocation;
        std::optional<QString> storageLocation;
    };
    OrvaneFirebaseServicesBridgeRequest copyWith(const LocationChanges& changes) const;
    // The location (trimmed) for one service; cloudFunctions has none.
    OrvaneFirebaseServicesBridgeRequest withLocation(const QString& location, FirebaseProvisionableService service) const;

    bool operator==(const OrvaneFirebaseServicesBridgeRequest&) const = default;
};

struct OrvaneAskBridgeRequest {
    QString projectRoot;
    QVariantMap payload;

    static OrvaneAskBridgeRequest fromJson(const QVariantMap& body);
};

namespace OrvaneVerifyBridgeJson {
// "projectRoot" as trimmed text; only when it is absent or null, "projectPath".
QString projectRootOf(const QVariantMap& body);
} // namespace OrvaneVerifyBridgeJson
