#pragma once
// Wires a Flutter project on disk to a Firebase project: what the project
// declares (package name, version, Android application id, iOS bundle id,
// platform folders), the FlutterFire command line's "configure" with those
// identifiers (reusing the web and Windows apps that exist), and the two
// sections of firebase.json the connect flow deploys: the sign-in providers
// and the Remote Config template.
//
// firebase.json is only ever changed member by member; one that is not a
// JSON object is left as it is and the step fails with the parse error.

#include "services/firebase/firebase_cli_result.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

struct FirebaseNativeAppIds {
    QString androidPackageName;
    QString iosBundleId;
    bool operator==(const FirebaseNativeAppIds&) const = default;
};

class FirebaseFlutterfireSetupHelper {
public:
    // The default domains of a Firebase project's Hosting sites.
    static inline const QString hostingAppDomain = QStringLiteral("firebaseapp.com");
    static inline const QString hostingWebDomain = QStringLiteral("web.app");

    static QStringList detectFlutterPlatforms(const QString& projectRoot);
    static QString readPackageName(const QString& projectName, const QString& projectRoot);
    static QString readPubspecVersion(const QString& projectRoot);
    static FirebaseNativeAppIds resolveNativeAppIds(const QString& packageName, const QString& projectRoot);
    static bool isValidAndroidApplicationId(const QString& id);

    // Links without the create-new flag (existing web and Windows apps are looked up).
    static QCoro::Task<FirebaseCliResult> relinkFlutterfire(QString appName, QString firebaseProjectId,
                                                            QString packageName, QString projectRoot);
    static QCoro::Task<FirebaseCliResult> configureFlutterfire(QString androidPackageName, bool createdNew,
                                                               QString firebaseProjectId, QString iosBundleId,
                                                               QStringList platforms, QStringList appLabels,
                                                               QString projectRoot);

    // Each throws FirebaseJsonUnreadable for a firebase.json that is not a
    // JSON object, std::runtime_error when a file cannot be written.
    static void writeAuthSection(const QString& displayName, const QString& firebaseProjectId, bool redirectUris,
                                 const QString& projectRoot, const QString& email);
    // remoteconfig.template.json (replaced) and the "remoteconfig" section.
    static void writeRemoteConfig(const QString& appVersion, const QString& projectRoot);

    static nlohmann::ordered_json buildAuthProvidersSection(const QString& displayName, const QString& firebaseProjectId,
                                                            bool redirectUris, const QString& email);
    static QCoro::Task<FirebaseCliResult> deployAuthProvidersForProject(QString displayName, QString firebaseProjectId,
                                                                        QString projectRoot, QString email);
    static nlohmann::ordered_json buildRemoteConfigTemplate(const QString& appVersion);
    static QCoro::Task<FirebaseCliResult> deployRemoteConfigBootstrap(QString firebaseProjectId, QString projectRoot);

    FirebaseFlutterfireSetupHelper() = delete;
};
