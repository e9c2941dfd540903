#pragma once
// The integrations controller's Connect Firebase dialogs: the Firebase
// sign-in and the Connect Firebase dialog of the popups.

#include "controller/integration_controller/integration_controller_neighbours.h"

class IntegrationAppDialogs final : public IntegrationConnectDialogs {
public:
    QCoro::Task<std::optional<bool>> showLogin(QPointer<QObject> context) override;
    QCoro::Task<std::optional<bool>> showForProject(QPointer<QObject> context, ProjectModel project,
                                                    bool forceProjectPicker) override;
};
