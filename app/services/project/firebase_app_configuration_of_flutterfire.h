#pragma once
// The app-side steps of a Firebase connect over the FlutterFire wiring, the
// Firebase command line's deploys and the service preferences file.

#include "services/project/firebase_project_setup_helper.h"

class FirebaseAppConfigurationOfFlutterfire final : public FirebaseAppConfiguration {
public:
    QCoro::Task<FirebaseAppIdentity> appIdentity(QString packageName, QString folder) override;
    QCoro::Task<FirebaseCliResult> configureFlutterFire(FlutterFireConfigureRequest request) override;
    QCoro::Task<FirebaseCliResult> deployAuthProviders(QString folder, QString firebaseProjectId, QString displayName,
                                                       QString accountEmail) override;
    QCoro::Task<FirebaseCliResult> deployRemoteConfig(QString folder, QString firebaseProjectId) override;
    void writeDefaultServicePrefs(QString folder) override;
};
