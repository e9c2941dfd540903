/*
 * Adapts the FirebaseAppConfiguration interface to the static helpers that do the work, and keeps
 * no state of its own. Identity is read from the project folder, while the configure and deploy
 * steps pass their arguments on and return the helper's result unchanged, so a failure reaches the
 * caller as a FirebaseCliResult. Service preferences go through FirebaseServicesProvisionHelper
 * instead.
 */
#include "services/project/firebase_app_configuration_of_flutterfire.h"

#include "services/project/firebase_flutterfire_setup_helper.h"
#include "services/project/firebase_services_provision_helper.h"

QCoro::Task<FirebaseAppIdentity> FirebaseAppConfigurationOfFlutterfire::appIdentity(QString packageName, QString folder)
{
    // The ids come from the native project files where those hold valid ones, else they are
    // derived from `packageName`.
    const FirebaseNativeAppIds ids = FirebaseFlutterfireSetupHelper::resolveNativeAppIds(packageName, folder);
    FirebaseAppIdentity identity;
    identity.androidApplicationId = ids.androidPackageName;
    identity.iosBundleId = ids.iosBundleId;
    identity.platforms = FirebaseFlutterfireSetupHelper::detectFlutterPlatforms(folder);
    const QString version = FirebaseFlutterfireSetupHelper::readPubspecVersion(folder);
    // readPubspecVersion answers "1.0.0" when the pubspec declares no version, so the identity
    // carries a version in that case too.
    if (!version.trimmed().isEmpty())
        identity.appVersion = version;
    co_return identity;
}

QCoro::Task<FirebaseCliResult> FirebaseAppConfigurationOfFlutterfire::configureFlutterFire(
    FlutterFireConfigureRequest request)
{
    // The helper takes several strings side by side in its own order, so a swapped pair would
    // still compile; check against its declaration when changing this call.
    auto configuring = FirebaseFlutterfireSetupHelper::configureFlutterfire(
        request.androidApplicationId, request.createNew, request.firebaseProjectId, request.iosBundleId,
        request.platforms, request.appLabels, request.folder);
    co_return co_await configuring;
}

QCoro::Task<FirebaseCliResult> FirebaseAppConfigurationOfFlutterfire::deployAuthProviders(QString folder,
                                                                                         QString firebaseProjectId,
                                                                                         QString displayName,
                                                                                         QString accountEmail)
{
    // The order differs from this method's: display name first, folder third.
    auto deploying = FirebaseFlutterfireSetupHelper::deployAuthProvidersForProject(displayName, firebaseProjectId,
                                                                                  folder, accountEmail);
    co_return co_await deploying;
}

QCoro::Task<FirebaseCliResult> FirebaseAppConfigurationOfFlutterfire::deployRemoteConfig(QString folder,
                                                                                        QString firebaseProjectId)
{
    // Here too the folder and the Firebase project id change places.
    auto deploying = FirebaseFlutterfireSetupHelper::deployRemoteConfigBootstrap(firebaseProjectId, folder);
    co_return co_await deploying;
}

void FirebaseAppConfigurationOfFlutterfire::writeDefaultServicePrefs(QString folder)
{
    // Default-constructed preferences are written, so the defaults are those declared in
    // FirebaseServicesPrefs.
    FirebaseServicesProvisionHelper::writePrefs(FirebaseServicesPrefs{}, folder);
}
