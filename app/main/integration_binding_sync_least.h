#pragma once
// Least form of the project integration bindings as the Firebase project link
// updates them, until the integration registry lands: there is no
// integrations file yet, so there is nothing to refresh or remove.

#include "services/firebase/firebase_config_model.h"

#include <QCoro/QCoroTask>

class IntegrationBindingSyncLeast {
public:
    QCoro::Task<void> syncFirebaseBindingFromConfig(FirebaseConfigModel, QString) { co_return; }
    void removeGoogleBinding(QString) {}
};
