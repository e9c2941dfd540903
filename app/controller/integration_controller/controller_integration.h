#pragma once
// What the screens know of the user's integrations for the open project: the
// Google identities stored for the signed-in user, the active one, and the
// project's Firebase binding; and the actions behind the integrations
// catalog: connect Firebase, disconnect it, switch the active identity.
//
// Every action ends with a refresh. Refreshes run one after another in the
// order asked (the last one asked decides the state); `loading` holds from
// the start of the first until the end of the last one waiting, and
// `changed()` is emitted when it turns on, after each refresh and when it
// turns off. A refresh that fails keeps what it had set and passes the error
// on. UI thread only.

#include "controller/integration_controller/integration_controller_neighbours.h"
#include "infra/async/serial_queue.h"

#include <QObject>

class ControllerIntegration : public QObject {
    Q_OBJECT
public:
    explicit ControllerIntegration(IntegrationControllerNeighbours neighbours);

    const QList<IntegrationIdentityModel>& identities() const { return m_identities; }
    const std::optional<IntegrationIdentityModel>& activeIdentity() const { return m_activeIdentity; }
    const std::optional<IntegrationBindingModel>& binding() const { return m_binding; }
    bool loading() const { return m_pending > 0; }
    // The project folder the binding was read for.
    const std::optional<QString>& projectRoot() const { return m_projectRoot; }

    QCoro::Task<void> refresh(QString userId, std::optional<ProjectModel> project);
    // The sign-in without a project, else the Connect Firebase dialog for it,
    // then a refresh; whether the dialog ended with success.
    QCoro::Task<bool> connectFirebase(QPointer<QObject> context, bool forceProjectPicker, QString userId,
                                      std::optional<ProjectModel> project);
    // Unlinks the project, deletes the user's Google identities, refreshes and
    // signs the command line out, in this order.
    QCoro::Task<void> disconnectFirebase(QString userId, std::optional<ProjectModel> project);
    QCoro::Task<void> setActiveGoogleIdentity(QString identityId, QString userId, std::optional<ProjectModel> project);

    // The project's local folder, trimmed: the supported project root found
    // from it, else the folder itself; none without one.
    static std::optional<QString> resolveProjectRoot(const ProjectModel& project);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> refreshNow(QString userId, std::optional<ProjectModel> project);

    IntegrationControllerNeighbours m_neighbours;
    QList<IntegrationIdentityModel> m_identities;
    std::optional<IntegrationIdentityModel> m_activeIdentity;
    std::optional<IntegrationBindingModel> m_binding;
    std::optional<QString> m_projectRoot;
    int m_pending = 0;
    SerialQueue m_refreshes;
};
