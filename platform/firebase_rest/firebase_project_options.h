#pragma once
// Where the REST clients of a Firebase project send their requests: the
// project's own services, or the local emulators named by "host:port". The
// host fills these from the deployment settings; nothing here is a default
// address of a project.

#include <QString>
#include <QUrl>

namespace orvane::platform::firebase::rest {

struct FirebaseProjectOptions {
    QString projectId;
    QString apiKey; // the project's web API key (a secret of the deployment)
    QString storageBucket; // empty: "<projectId>.appspot.com"
    QString authEmulatorHost;    // "127.0.0.1:9099", empty for the real service
    QString storageEmulatorHost; // "127.0.0.1:9199", empty for the real service

    QString bucket() const;
    // "https://identitytoolkit.googleapis.com/v1", or the emulator's path to it.
    QString identityToolkitBase() const;
    // "https://securetoken.googleapis.com/v1", or the emulator's path to it.
    QString secureTokenBase() const;
    // "https://firebasestorage.googleapis.com/v0", or the emulator's.
    QString storageBase() const;
    // `base` + "/" + `method`, with the API key as the "key" parameter.
    QUrl withKey(const QString& base, const QString& method) const;
};

} // namespace orvane::platform::firebase::rest
