#pragma once
// The data services of a user's Firebase project that the program can set
// up, and what the user or the agent must do next after a request.

#include <QString>

enum class FirebaseProvisionableService { firestore, realtimeDatabase, storage, cloudFunctions };

enum class FirebaseServicesUserAction {
    none,
    firebaseLogin,
    firebaseReauth,
    firebaseLinkProject,
    needsRegion,
    countryForRegion,
    retryAfterFailure,
};

// "firestore", "realtimeDatabase", "storage", "cloudFunctions".
inline QString firebaseServiceName(FirebaseProvisionableService service)
{
    switch (service) {
    case FirebaseProvisionableService::firestore:
        return QStringLiteral("firestore");
    case FirebaseProvisionableService::realtimeDatabase:
        return QStringLiteral("realtimeDatabase");
    case FirebaseProvisionableService::storage:
        return QStringLiteral("storage");
    case FirebaseProvisionableService::cloudFunctions:
        return QStringLiteral("cloudFunctions");
    }
    return {};
}
