/*
 * The scope and the link hold plain state that a test changes to steer the handler, and the link's
 * dialog can change its own binding, so a later binding query sees the new resource. The services
 * answer from preset fields, except for the region plan, which is worked out from the missing
 * services and the request. Link, services and deploy keep separate `calls` lists, so order can be
 * checked within one fake but not across them.
 */
#pragma once
// Scriptable neighbours of the Firebase callback handler: the scope (chat,
// project, answers), the project's Firebase link, the provisioning services
// and the deploy actions. Each records its calls.

#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"

#include <QStringList>

class FakeFirebaseScope final : public AiFirebaseBridgeScope {
public:
    QString projectId = QStringLiteral("proj-a");
    QString chatId = QStringLiteral("chat-a");
    // The open project's folder; none for a project without one.
    std::optional<QString> folder = QStringLiteral("/work/app");
    QList<std::pair<QString, QString>> answers;

    QString openProjectId() const override { return projectId; }
    // Returns a project even when `folder` is nullopt; that case shows up as a project whose
    // localDiskPath is unset, not as no project.
    std::optional<ProjectModel> openProject() const override
    {
        ProjectModel project;
        project.uid = projectId;
        project.localDiskPath = folder;
        return project;
    }
    QString currentChatId() const override { return chatId; }
    QList<std::pair<QString, QString>> questionAnswers() const override { return answers; }
};

class FakeFirebaseLink final : public AiFirebaseLink {
public:
    std::optional<QString> bound = QStringLiteral("fb-1");
    // What the dialog links when it is accepted.
    std::optional<QString> linkedByDialog;
    bool dialogAccepts = false;
    QStringList calls;

    // Reads `bound` at the time of the call, so the same query can give another resource after the
    // dialog has run. An unbound project is logged as well.
    QCoro::Task<std::optional<IntegrationBindingModel>> firebaseBinding(QString) override
    {
        calls << QStringLiteral("binding");
        if (!bound)
            co_return std::nullopt;
        IntegrationBindingModel binding;
        binding.providerId = IntegrationBindingHelper::googleProviderId;
        binding.resourceId = *bound;
        co_return binding;
    }
    QCoro::Task<bool> awaitConnectDialog() override
    {
        calls << QStringLiteral("dialog");
        // The binding changes when the dialog is accepted and `linkedByDialog` is set. Accepting
        // with no linked resource still returns true but leaves `bound` as it was, so a test can
        // have an accepted dialog that links nothing.
        if (dialogAccepts && linkedByDialog)
            bound = linkedByDialog;
        co_return dialogAccepts;
    }
};

class FakeFirebaseServices final : public AiFirebaseServices {
public:
    QList<FirebaseProvisionableService> detected;
    QList<FirebaseProvisionableService> missing;
    std::optional<AiFirebaseProvisionOutcome> preflightBlock;
    AiFirebaseProvisionOutcome ensured{QStringLiteral("Created."), std::nullopt, FirebaseServicesUserAction::none, {}};
    QStringList calls;

    // Prefs start empty on each read: what writePrefs receives goes to `calls` as text and does
    // not come back here.
    QVariantMap readPrefs(const QString&) override { return {}; }
    void writePrefs(const QVariantMap& prefs, const QString&) override
    {
        // A map without firestoreLocation logs the prefix with nothing after it, because a missing
        // value converts to an empty string.
        calls << QStringLiteral("write prefs ") + prefs.value(QStringLiteral("firestoreLocation")).toString();
    }
    QList<FirebaseProvisionableService> detectRequiredServices(const QString&) override { return detected; }
    QCoro::Task<QList<FirebaseProvisionableService>> missingServices(QList<FirebaseProvisionableService>, QString,
                                                                     QString) override
    {
        // The answer does not depend on the services asked about, and it stays the same after
        // ensureServices until the test changes `missing`.
        const QList<FirebaseProvisionableService> result = missing;
        co_return result;
    }
    QCoro::Task<bool> defaultStorageBucketExists(QString) override { co_return true; }
    QCoro::Task<std::optional<AiFirebaseProvisionOutcome>> preflight(QString, QVariantMap,
                                                                     QList<FirebaseProvisionableService>) override
    {
        const std::optional<AiFirebaseProvisionOutcome> result = preflightBlock;
        co_return result;
    }
    // The question (offering eur3 and nam5) of the first missing Firestore or
    // Storage service whose location the request does not name; else the
    // chosen locations.
    QCoro::Task<AiFirebaseRegionPlan> planRegions(QString, QList<FirebaseProvisionableService> missingNow, QVariantMap,
                                                  OrvaneFirebaseServicesBridgeRequest request,
                                                  QList<std::pair<QString, QString>>, QString) override
    {
        AiFirebaseRegionPlan plan;
        // List order decides which question comes first. With Firestore and Storage both missing
        // and neither location named, a list that starts with Firestore asks for its region, and
        // Storage's turn comes in a later plan, once the request names the Firestore location.
        for (FirebaseProvisionableService service : missingNow) {
            const bool firestore = service == FirebaseProvisionableService::firestore;
            const std::optional<QString>& location = firestore ? request.firestoreLocation : request.storageLocation;
            // Tests for nullopt alone, so an empty location string counts as named and raises no
            // question.
            if (!location) {
                const QVariantList options{QVariantMap{{QStringLiteral("id"), QStringLiteral("eur3")}},
                                           QVariantMap{{QStringLiteral("id"), QStringLiteral("nam5")}}};
                plan.question = {{QStringLiteral("id"), firestore ? QStringLiteral("firebase_firestore_region")
                                                                  : QStringLiteral("firebase_storage_region")},
                                 {QStringLiteral("options"), options}};
                plan.toolOutput = QStringLiteral("Ask the region question and wait.");
                // Leaves before the prefs are set, so a plan that asks a question carries no
                // chosen locations.
                co_return plan;
            }
        }
        // Reached when nothing is left to ask. An unnamed Firestore location becomes an empty
        // string here, for example when the missing list is empty.
        plan.prefs = QVariantMap{{QStringLiteral("firestoreLocation"), request.firestoreLocation.value_or(QString())}};
        co_return plan;
    }
    bool requiresBasicRegion(const QVariantMap&, const QList<FirebaseProvisionableService>&) override { return false; }
    QCoro::Task<AiFirebaseProvisionOutcome> ensureServices(QString projectId, QVariantMap, QString,
                                                           QList<FirebaseProvisionableService> services) override
    {
        // Logs how many services were asked for, not which: two services for proj-a give "ensure 2
        // on proj-a".
        calls << QStringLiteral("ensure %1 on %2").arg(services.size()).arg(projectId);
        const AiFirebaseProvisionOutcome result = ensured;
        co_return result;
    }
    void promptIfNeeded(const AiFirebaseProvisionOutcome&) override { calls << QStringLiteral("prompt"); }
    std::optional<QString> basicRegionStorageLocation(const QVariantMap&) override { return std::nullopt; }
    QCoro::Task<AiFirebaseUploadOutcome> uploadFiles(QString destFolder, QString, QStringList localPaths, QString,
                                                     std::optional<QString>) override
    {
        calls << QStringLiteral("upload ") + destFolder + u' ' + localPaths.join(u',');
        co_return AiFirebaseUploadOutcome{true, QStringLiteral("Uploaded."), {}, std::nullopt};
    }
};

class FakeFirebaseDeploy final : public AiFirebaseDeploy {
public:
    std::optional<QString> failure;
    QStringList calls;

    QCoro::Task<AiFirebaseDeployOutcome> run(QString action, QString projectId, QVariantMap, QString) override
    {
        calls << action + QStringLiteral(" on ") + projectId;
        // The call is logged first, so a failed deploy still shows in `calls`. The coroutine's
        // task keeps the exception and rethrows it to the caller that awaits it.
        if (failure)
            throw AiFirebaseDeployFailure(failure->toStdString());
        co_return AiFirebaseDeployOutcome{QStringLiteral("Deployed."), QStringLiteral("2 rules")};
    }
};
