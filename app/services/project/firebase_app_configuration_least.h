#pragma once
// Least form of the app-side steps of a Firebase connect (the FlutterFire
// wiring, sign-in providers, Remote Config seed and service preferences)
// until those land: the FlutterFire wiring answers that it is not available
// in this build, so a connect stops there with that message and nothing is
// written to the app's files. A reconnect of a recorded link needs none of
// these steps and works.

#include "services/project/firebase_project_setup_helper.h"

class FirebaseAppConfigurationLeast final : public FirebaseAppConfiguration {
public:
    static inline const QString unavailableText =
        QStringLiteral("Wiring an app to Firebase with FlutterFire is not available in this build.");

    QCoro::Task<FirebaseAppIdentity> appIdentity(QString, QString) override { co_return FirebaseAppIdentity{}; }
    QCoro::Task<FirebaseCliResult> configureFlutterFire(FlutterFireConfigureRequest) override
    {
        co_return FirebaseCliResult{1, QString(), unavailableText};
    }
    void writeAuthSection(QString, QString, bool) override {}
    QCoro::Task<FirebaseCliResult> deployAuthProviders(QString, QString, QString) override
    {
        co_return FirebaseCliResult{1, QString(), unavailableText};
    }
    bool isDuplicateOAuthRedirectError(const QString&) override { return false; }
    void writeRemoteConfig(QString, QString) override {}
    QCoro::Task<FirebaseCliResult> deployRemoteConfig(QString, QString) override
    {
        co_return FirebaseCliResult{1, QString(), unavailableText};
    }
    void writeDefaultServicePrefs(QString) override {}
};
