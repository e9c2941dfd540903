#pragma once
// What the integrations controller needs of its neighbours: the user's stored
// Google identities, the project's Firebase link and the command line's
// sign-in, and the Connect Firebase dialog of the user interface.

#include "model/project/project_model.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/project/integration_binding_helper.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class IntegrationIdentities {
public:
    virtual ~IntegrationIdentities() = default;
    // The user's identities after duplicates were merged.
    virtual QCoro::Task<QList<IntegrationIdentityModel>> compactDuplicateIdentities(QString userId) = 0;
    virtual QCoro::Task<std::optional<IntegrationIdentityModel>> activeIdentity(QString userId) = 0;
    virtual QCoro::Task<void> setActiveIdentity(QString identityId, QString userId) = 0;
    // Deletes every stored Google identity of the user.
    virtual QCoro::Task<void> clearGoogleIdentities(QString userId) = 0;
};

class IntegrationFirebaseLink {
public:
    virtual ~IntegrationFirebaseLink() = default;
    // The project's linked Firebase binding; none when it is not linked.
    virtual QCoro::Task<std::optional<IntegrationBindingModel>> linkedFirebaseBinding(QString projectId,
                                                                                    QString projectRoot) = 0;
    // Unlinks the app from its Firebase project (which is never deleted).
    virtual QCoro::Task<void> disconnectFromApp(QString projectId, std::optional<QString> projectRoot) = 0;
    // Signs the Firebase command line out on this computer.
    virtual QCoro::Task<void> logout() = 0;
};

class IntegrationConnectDialogs {
public:
    virtual ~IntegrationConnectDialogs() = default;
    // The Firebase sign-in over `context`; whether it ended with success (none: closed).
    virtual QCoro::Task<std::optional<bool>> showLogin(QPointer<QObject> context) = 0;
    // The Connect Firebase dialog for the project.
    virtual QCoro::Task<std::optional<bool>> showForProject(QPointer<QObject> context, ProjectModel project,
                                                            bool forceProjectPicker) = 0;
};

struct IntegrationControllerNeighbours {
    std::shared_ptr<IntegrationIdentities> identities;
    std::shared_ptr<IntegrationFirebaseLink> firebase;
    // Null: connecting opens nothing and gives false.
    std::shared_ptr<IntegrationConnectDialogs> dialogs;
};
