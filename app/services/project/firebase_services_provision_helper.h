#pragma once
// The data services of the user's linked Firebase project (Cloud Firestore,
// the Realtime Database, Cloud Storage, Cloud Functions): which ones the
// project's sources use, which ones exist, what stands in the way, the
// project's region choices (".orvane/firebase-services.json"), the starter
// rules files, the merge of firebase.json, and the set-up itself through the
// Firebase command line and Google's REST APIs. Results are written for the
// coding agent.
//
// Rules kept here:
// - an existing firebase.json that cannot be read as a JSON object is never
//   replaced: the merge refuses and reports the parse error;
// - the open starter rules are chosen only from the program's own interface
//   (a choice stored outside the project, per project folder); the agent's
//   requests always get the rules that require sign-in, and the agent's
//   deploys refuse rules files that let anyone in;
// - a service that failed is an error of the result, even next to one that
//   was set up.

#include "services/firebase/firebase_cli_result.h"
#include "services/firebase/firebase_services_types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

struct FirebaseServicesPrefs {
    std::optional<QString> countryCode;
    std::optional<QString> firestoreLocation;
    std::optional<QString> rtdbLocation;
    std::optional<QString> storageLocation;
    std::optional<QString> basicRegionId;
    bool advancedRegions = false;
    bool openSecurityRulesUntilAuth = false;

    // The keys of the preferences file; blank texts count as unset.
    static FirebaseServicesPrefs fromVariantMap(const QVariantMap& map);
    QVariantMap toVariantMap() const;
    bool operator==(const FirebaseServicesPrefs&) const = default;
};

struct FirebaseServicesProvisionResult {
    QList<FirebaseProvisionableService> provisioned;
    QList<FirebaseProvisionableService> alreadyPresent;
    QStringList messages;
    std::optional<QString> error;
    FirebaseServicesUserAction userAction = FirebaseServicesUserAction::none;
    std::optional<QString> userPrompt;

    static FirebaseServicesProvisionResult blocked(const QString& error, FirebaseServicesUserAction action,
                                                   const QString& prompt);
    QString summary() const;
};

struct FirebaseProjectServicesStatus {
    bool firestoreExists = false;
    bool realtimeDatabaseExists = false;
    bool storageBucketExists = false;
};

struct FirebaseResolvedRegions {
    QString firestore;
    QString realtimeDatabase;
    QString storage;
    bool operator==(const FirebaseResolvedRegions&) const = default;
};

// Who asks for the set-up: the program's own interface, or the coding agent.
enum class FirebaseProvisionCaller { interface, agent };

// firebase.json exists but is not a JSON object; nothing was written.
class FirebaseJsonUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GetStorageHelper;

class FirebaseServicesProvisionHelper {
public:
    static inline const QString prefsRelativePath = QStringLiteral(".orvane/firebase-services.json");
    static inline const QString indexesContent = QStringLiteral("{ \"indexes\": [], \"fieldOverrides\": [] }\n");

    static QList<FirebaseProvisionableService> detectRequiredServices(const QString& projectRoot);

    // The open starter rules are the ones chosen in `storage`, the program's local store.
    static FirebaseServicesPrefs readPrefs(GetStorageHelper& storage, const QString& projectRoot);
    // Throws std::runtime_error when the file cannot be written.
    static void writePrefs(const FirebaseServicesPrefs& prefs, const QString& projectRoot);
    // The open starter rules as chosen in the program's interface for this
    // project folder (kept in the settings, not in the project).
    static bool openRulesChosenInInterface(GetStorageHelper& storage, const QString& projectRoot);
    static void setOpenRulesChosenInInterface(GetStorageHelper& storage, const QString& projectRoot, bool open);

    static QCoro::Task<std::optional<FirebaseServicesProvisionResult>>
    preflight(QString firebaseProjectId, FirebaseServicesPrefs prefs, QList<FirebaseProvisionableService> services);
    static bool requiresCountryForRealtimeDatabase(const FirebaseServicesPrefs& prefs,
                                                   const QList<FirebaseProvisionableService>& services);
    static bool requiresBasicRegion(const FirebaseServicesPrefs& prefs,
                                    const QList<FirebaseProvisionableService>& services);
    static FirebaseResolvedRegions resolveRegions(const FirebaseServicesPrefs& prefs);
    // (Firestore location, regional location).
    static std::pair<QString, QString> defaultRegionsForCountry(const std::optional<QString>& countryCode);

    static QCoro::Task<FirebaseServicesProvisionResult>
    ensureServices(QString firebaseProjectId, FirebaseServicesPrefs prefs, QString projectRoot,
                   QList<FirebaseProvisionableService> services,
                   FirebaseProvisionCaller caller = FirebaseProvisionCaller::agent);

    static QList<FirebaseProvisionableService> filterToMissingServices(const QList<FirebaseProvisionableService>& services,
                                                                      const FirebaseProjectServicesStatus& status);
    static QCoro::Task<FirebaseProjectServicesStatus> loadStatus(QString firebaseProjectId, QString projectRoot);
    static QCoro::Task<QList<FirebaseProvisionableService>>
    missingServices(QList<FirebaseProvisionableService> services, QString firebaseProjectId, QString projectRoot);
    static bool localRealtimeDatabaseHint(const QString& firebaseProjectId, const QString& projectRoot);

    struct FirebaseJsonSections {
        bool firestore = false;
        bool database = false;
        bool storage = false;
        bool functions = false;
    };
    // Sets the sections (each replacing its key, new keys appended), keeps
    // every other key in place, writes .firebaserc only when it is missing.
    // Throws FirebaseJsonUnreadable for a firebase.json that is not a JSON
    // object, std::runtime_error when a file cannot be written.
    static void mergeFirebaseJson(const QString& firebaseProjectId, const QString& projectRoot,
                                  FirebaseJsonSections sections);
    static void syncFirebaseJsonFromWorkspace(const QString& firebaseProjectId, const QString& projectRoot);
    // Replaces one member of firebase.json (a new file when there is none);
    // throws as mergeFirebaseJson does.
    static void setFirebaseJsonMember(const QString& projectRoot, const std::string& key,
                                      const nlohmann::ordered_json& value);

    // A text naming the rules file that lets anyone read or write, among
    // firestore.rules, database.rules.json and storage.rules as `files` names
    // them; none when each requires something.
    static std::optional<QString> openRulesRefusal(const QString& projectRoot, const QStringList& files);

    static bool isResourceAlreadyExistsError(const QString& text);

    FirebaseServicesProvisionHelper() = delete;
};
