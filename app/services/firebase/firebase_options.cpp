#include "services/firebase/firebase_options.h"

#include "infra/settings/app_settings.h"

namespace {
QString setting(const char* key)
{
    return AppSettings::instance().value(QString::fromLatin1(key));
}
} // namespace

FirebaseOptions DefaultFirebaseOptions::currentPlatform()
{
    FirebaseOptions options;
    options.apiKey = setting(SettingKey::firebaseApiKey);
    options.appId = setting(SettingKey::firebaseAppId);
    options.messagingSenderId = setting(SettingKey::firebaseMessagingSenderId);
    options.projectId = setting(SettingKey::firebaseProjectId);
    options.storageBucket = setting(SettingKey::storageBucket);
    options.iosClientId = setting(SettingKey::googleOAuthClientId);
    options.iosBundleId = setting(SettingKey::bundleIdentifier);
    return options;
}
