#pragma once
// The Firebase services of the callback handler in the application: the
// project's region preferences, the services it needs or lacks, the sign-in
// preflight, provisioning, Storage uploads and the named deploy actions, over
// services/project, services/ide and the Google REST side. Everything the
// agent asks for runs as the agent's (open rules are never deployed for it).
// A service without a location gets the region question of its offered
// locations; a request that needs the user shows a snack bar.

#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_neighbours.h"

class AiFirebaseServicesOfApplication final : public AiFirebaseServices {
public:
    QVariantMap readPrefs(const QString& projectRoot) override;
    void writePrefs(const QVariantMap& prefs, const QString& projectRoot) override;
    QList<FirebaseProvisionableService> detectRequiredServices(const QString& projectRoot) override;
    QCoro::Task<QList<FirebaseProvisionableService>> missingServices(QList<FirebaseProvisionableService> data,
                                                                     QString firebaseProjectId,
                                                                     QString projectRoot) override;
    QCoro::Task<bool> defaultStorageBucketExists(QString firebaseProjectId) override;
    QCoro::Task<std::optional<AiFirebaseProvisionOutcome>>
    preflight(QString firebaseProjectId, QVariantMap prefs, QList<FirebaseProvisionableService> services) override;
    QCoro::Task<AiFirebaseRegionPlan> planRegions(QString firebaseProjectId, QList<FirebaseProvisionableService> missing,
                                                  QVariantMap prefs, OrvaneFirebaseServicesBridgeRequest request,
                                                  QList<std::pair<QString, QString>> answers, QString chatId) override;
    bool requiresBasicRegion(const QVariantMap& prefs, const QList<FirebaseProvisionableService>& missing) override;
    QCoro::Task<AiFirebaseProvisionOutcome> ensureServices(QString firebaseProjectId, QVariantMap prefs,
                                                           QString projectRoot,
                                                           QList<FirebaseProvisionableService> services) override;
    void promptIfNeeded(const AiFirebaseProvisionOutcome& outcome) override;
    std::optional<QString> basicRegionStorageLocation(const QVariantMap& prefs) override;
    QCoro::Task<AiFirebaseUploadOutcome> uploadFiles(QString destFolder, QString firebaseProjectId,
                                                     QStringList localPaths, QString projectRoot,
                                                     std::optional<QString> location) override;
};

class AiFirebaseDeployOfApplication final : public AiFirebaseDeploy {
public:
    // The open project's package (its pubspec, else "my_app"), its folder's
    // name as the app's name and, for the sign-in providers, the signed-in
    // account's e-mail.
    QCoro::Task<AiFirebaseDeployOutcome> run(QString action, QString firebaseProjectId, QVariantMap prefs,
                                             QString projectRoot) override;
};
