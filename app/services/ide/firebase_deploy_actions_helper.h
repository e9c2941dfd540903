#pragma once
// The named Firebase deploy actions the coding agent may ask for: setting up
// the data services, syncing firebase.json, deploying rules, indexes, Remote
// Config, sign-in providers and functions, and re-linking FlutterFire. Each
// run is one task of the progress panel and logs "deploy_started" and then
// "deploy_succeeded" or "deploy_failed".
//
// Rules files that let anyone read or write are never deployed for the agent.

#include "services/project/firebase_services_provision_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>

enum class FirebaseDeployAction {
    setupMissingBackends,
    syncEverything,
    deployFirestoreRulesAndIndexes,
    syncFirebaseJson,
    provisionFirestore,
    provisionRealtimeDatabase,
    provisionStorage,
    provisionCloudFunctions,
    deployFirestoreRules,
    deployDatabaseRules,
    deployStorageRules,
    deployFirestoreIndexes,
    deployAllSecurityRules,
    deployRemoteConfig,
    deployAuthProviders,
    deployFunctions,
    relinkFlutterfire,
};

struct FirebaseDeployActionResult {
    bool ok = false;
    QString title;
    std::optional<QString> detail;
};

class FirebaseDeployActionException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FirebaseDeployRequest {
    QString firebaseProjectId;
    QString packageName;
    FirebaseServicesPrefs prefs;
    QString appName;
    QString projectRoot;
    QString accountEmail;
    FirebaseProvisionCaller caller = FirebaseProvisionCaller::agent;
};

class FirebaseDeployActionsHelper {
public:
    static const QList<FirebaseDeployAction>& actions();
    static QString nameOf(FirebaseDeployAction action);
    static QString titleOf(FirebaseDeployAction action);
    // The action whose name equals the trimmed text exactly.
    static std::optional<FirebaseDeployAction> fromName(const std::optional<QString>& name);

    // A result with `ok` true, or throws FirebaseDeployActionException.
    static QCoro::Task<FirebaseDeployActionResult> run(FirebaseDeployAction action, FirebaseDeployRequest request);
    static QString userFacingErrorMessage(const std::exception_ptr& failure);

    FirebaseDeployActionsHelper() = delete;
};
