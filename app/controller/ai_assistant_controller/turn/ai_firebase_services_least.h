#pragma once
// Least forms of the Firebase services for user projects until that
// subsystem lands. The link is the stored Firebase link of the project
// (LinkedFirebaseProjectsLeast: none), and no setup dialog can link one, so
// every call answers "No linked Firebase project."; provisioning, uploads and
// deploy actions, should they be reached, answer that they are not available
// in this build instead of pretending to succeed.

#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"
#include "services/ai/context/integration_binding_model_least.h"
#include "services/firebase/linked_firebase_projects_least.h"

// No Firebase project can be linked yet, so a turn has no linked binding.
inline std::optional<IntegrationBindingModel> linkedFirebaseBindingLeast()
{
    return std::nullopt;
}

inline const QString firebaseNotAvailableText = QStringLiteral("Firebase services are not available in this build.");

class AiFirebaseLinkLeast final : public AiFirebaseLink {
public:
    explicit AiFirebaseLinkLeast(const AiFirebaseBridgeScope& scope) : m_scope(scope) {}

    QCoro::Task<std::optional<QString>> boundFirebaseProjectId(QString projectRoot, bool refresh) override;
    QCoro::Task<bool> awaitConnectDialog() override { co_return false; }
    QCoro::Task<void> refreshBinding(QString) override { co_return; }

private:
    const AiFirebaseBridgeScope& m_scope;
    LinkedFirebaseProjectsLeast m_projects;
};

class AiFirebaseServicesLeast final : public AiFirebaseServices {
public:
    QVariantMap readPrefs(const QString&) override { return {}; }
    void writePrefs(const QVariantMap&, const QString&) override {}
    QList<FirebaseProvisionableService> detectRequiredServices(const QString&) override { return {}; }
    QCoro::Task<QList<FirebaseProvisionableService>> missingServices(QList<FirebaseProvisionableService>, QString,
                                                                     QString) override
    {
        co_return QList<FirebaseProvisionableService>();
    }
    QCoro::Task<bool> defaultStorageBucketExists(QString) override { co_return false; }
    QCoro::Task<std::optional<AiFirebaseProvisionOutcome>> preflight(QString, QVariantMap,
                                                                     QList<FirebaseProvisionableService>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<AiFirebaseRegionPlan> planRegions(QString, QList<FirebaseProvisionableService>, QVariantMap prefs,
                                                  OrvaneFirebaseServicesBridgeRequest, QMap<QString, QString>) override
    {
        AiFirebaseRegionPlan plan;
        plan.prefs = prefs;
        co_return plan;
    }
    bool requiresBasicRegion(const QVariantMap&, const QList<FirebaseProvisionableService>&) override { return false; }
    QCoro::Task<AiFirebaseProvisionOutcome> ensureServices(QString, QVariantMap, QString,
                                                           QList<FirebaseProvisionableService>) override;
    void promptIfNeeded(const AiFirebaseProvisionOutcome&) override {}
    std::optional<QString> basicRegionStorageLocation(const QVariantMap&) override { return std::nullopt; }
    QCoro::Task<AiFirebaseUploadOutcome> uploadFiles(QString, QString, QStringList, QString,
                                                     std::optional<QString>) override;
};

class AiFirebaseDeployLeast final : public AiFirebaseDeploy {
public:
    // Always fails with "Firebase deploy actions are not available in this build."
    QCoro::Task<AiFirebaseDeployOutcome> run(QString, QString, QVariantMap, QString) override;
};
