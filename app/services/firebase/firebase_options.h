#pragma once
// The cloud options the backend is initialised with at start: the values of
// the backend project's app registration. They are deployment settings, never
// written into the code; the API key is a secret and is never printed.

#include <QString>

struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId; // the project number
    QString projectId;
    QString storageBucket;
    QString iosClientId; // the OAuth client id of the Apple platforms
    QString iosBundleId;
};

class DefaultFirebaseOptions {
public:
    // The options from the settings.
    static FirebaseOptions currentPlatform();

    DefaultFirebaseOptions() = delete;
};
