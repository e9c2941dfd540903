#pragma once
// What the Firebase callback handler (ai_firebase_bridge_handler.h) uses of
// the Firebase services for user projects, as three small interfaces:
//
//   AiFirebaseLink      the open project's Firebase binding and the connect
//                       dialog that links one (ai_firebase_link_of_application.h);
//   AiFirebaseServices  the region preferences, the services a project needs
//                       or lacks, the sign-in preflight, region choice,
//                       provisioning and Storage uploads;
//   AiFirebaseDeploy    the named deploy actions
//                       (ai_firebase_services_of_application.h).

#include "services/orvane/orvane_verify_bridge_request.h"
#include "services/project/integration_binding_helper.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <utility>

// "none", "firebase_login", ... as the agent reads it in `userAction`.
QString firebaseUserActionWireText(FirebaseServicesUserAction action);

struct AiFirebaseProvisionOutcome {
    QString summary;
    std::optional<QString> error;
    FirebaseServicesUserAction userAction = FirebaseServicesUserAction::none;
    QString userPrompt;
};

struct AiFirebaseUploadOutcome {
    bool success = false;
    QString summary;
    // One map per uploaded file: "localPath", "objectPath" and, when known, "url".
    QVariantList uploaded;
    std::optional<QString> error;
};

// The regions of the services to create: the preferences with every location
// chosen, or the question for the first service without one.
struct AiFirebaseRegionPlan {
    std::optional<QVariantMap> prefs;
    QVariantMap question;
    QString toolOutput;
};

struct AiFirebaseDeployOutcome {
    QString summary;
    QString details;
};

// A deploy action that failed in a way the agent can fix and retry.
class AiFirebaseDeployFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AiFirebaseLink {
public:
    virtual ~AiFirebaseLink() = default;
    // The open project's Firebase binding; none when it has none.
    virtual QCoro::Task<std::optional<IntegrationBindingModel>> firebaseBinding(QString projectRoot) = 0;
    // Shows the Connect Firebase dialog of the open project; true when it
    // ended with a connection.
    virtual QCoro::Task<bool> awaitConnectDialog() = 0;
};

class AiFirebaseServices {
public:
    virtual ~AiFirebaseServices() = default;
    virtual QVariantMap readPrefs(const QString& projectRoot) = 0;
    virtual void writePrefs(const QVariantMap& prefs, const QString& projectRoot) = 0;
    virtual QList<FirebaseProvisionableService> detectRequiredServices(const QString& projectRoot) = 0;
    virtual QCoro::Task<QList<FirebaseProvisionableService>>
    missingServices(QList<FirebaseProvisionableService> data, QString firebaseProjectId, QString projectRoot) = 0;
    virtual QCoro::Task<bool> defaultStorageBucketExists(QString firebaseProjectId) = 0;
    // None when signed in and ready; else the action, error and prompt that block.
    virtual QCoro::Task<std::optional<AiFirebaseProvisionOutcome>>
    preflight(QString firebaseProjectId, QVariantMap prefs, QList<FirebaseProvisionableService> services) = 0;
    // The wanted location of each missing service: the request's, else the
    // latest answer of `chatId` to its region question (`answers` keyed
    // "<chat id>:<question id>", oldest first), matched to the offered ones.
    virtual QCoro::Task<AiFirebaseRegionPlan> planRegions(QString firebaseProjectId,
                                                          QList<FirebaseProvisionableService> missing,
                                                          QVariantMap prefs, OrvaneFirebaseServicesBridgeRequest request,
                                                          QList<std::pair<QString, QString>> answers, QString chatId) = 0;
    virtual bool requiresBasicRegion(const QVariantMap& prefs, const QList<FirebaseProvisionableService>& missing) = 0;
    virtual QCoro::Task<AiFirebaseProvisionOutcome> ensureServices(QString firebaseProjectId, QVariantMap prefs,
                                                                   QString projectRoot,
                                                                   QList<FirebaseProvisionableService> services) = 0;
    // Tells the user (a snack bar) when the outcome needs them.
    virtual void promptIfNeeded(const AiFirebaseProvisionOutcome& outcome) = 0;
    // The Storage location of the basic region the preferences chose.
    virtual std::optional<QString> basicRegionStorageLocation(const QVariantMap& prefs) = 0;
    virtual QCoro::Task<AiFirebaseUploadOutcome> uploadFiles(QString destFolder, QString firebaseProjectId,
                                                             QStringList localPaths, QString projectRoot,
                                                             std::optional<QString> location) = 0;
};

class AiFirebaseDeploy {
public:
    virtual ~AiFirebaseDeploy() = default;
    // Throws AiFirebaseDeployFailure when the action failed.
    virtual QCoro::Task<AiFirebaseDeployOutcome> run(QString action, QString firebaseProjectId, QVariantMap prefs,
                                                     QString projectRoot) = 0;
};
