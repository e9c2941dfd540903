#pragma once
// Where the user's Cloud Firestore database, Realtime Database instance and
// Storage bucket live: the locations offered for each (read live from Google
// for the linked project when a token is at hand, else fixed tables), the
// three basic regions that answer for all services at once, and Sign in with
// Apple in the project's Firebase Authentication.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

struct FirebaseRegionChoice {
    QString id;
    QString label;
    bool operator==(const FirebaseRegionChoice&) const = default;
};

// The services whose locations are asked for.
struct FirebaseRegionServices {
    bool firestore = false;
    bool realtimeDatabase = false;
    bool storage = false;
};

struct FirebaseServiceRegionOptions {
    QList<FirebaseRegionChoice> firestore;
    QList<FirebaseRegionChoice> realtimeDatabase;
    QList<FirebaseRegionChoice> storage;
};

struct FirebaseBasicRegionOption {
    QString id;
    QString label;
    QString firestoreLocation;
    QString rtdbLocation;
    QString storageLocation;
};

class FirebaseRegionOptionsHelper {
public:
    static QCoro::Task<FirebaseServiceRegionOptions> load(QString projectId, FirebaseRegionServices services);
    static FirebaseServiceRegionOptions fallback(FirebaseRegionServices services);
    static QList<FirebaseRegionChoice> parseLocationsResourceJson(const QString& text);
    static QList<FirebaseRegionChoice> parseComputeRegionsJson(const QString& text);
    static QString labelFor(const QString& locationId, const QString& displayName = {});
    static QList<FirebaseRegionChoice> uniqueSorted(const QList<FirebaseRegionChoice>& choices);
    static int rankOf(const QString& locationId);

    static const QList<FirebaseRegionChoice>& firestoreFallback();
    static const QList<FirebaseRegionChoice>& realtimeDatabaseFallback();
    static const QList<FirebaseRegionChoice>& storageMultiRegions();
    static QList<FirebaseRegionChoice> storageFallback();

    FirebaseRegionOptionsHelper() = delete;
};

class FirebaseRegionCatalogHelper {
public:
    static const QList<FirebaseBasicRegionOption>& basicRegions();
    static std::optional<FirebaseBasicRegionOption> basicById(const std::optional<QString>& id);

    FirebaseRegionCatalogHelper() = delete;
};

class FirebaseAuthProvidersHelper {
public:
    static inline const QString appleProviderId = QStringLiteral("apple.com");

    static QCoro::Task<bool> enableAppleSignIn(QString projectId, QString bundleId);
    static nlohmann::ordered_json buildAppleIdpConfig(const QString& projectId, const QString& bundleId);

    FirebaseAuthProvidersHelper() = delete;
};
