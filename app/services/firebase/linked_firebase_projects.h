#pragma once
// The Firebase project a user's project is linked to, as project deletion and
// the account deletion dialog reach it.

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

// A project's Firebase link, as read from its stored configuration.
struct FirebaseProjectLink {
    bool connected = false;
    QString firebaseProjectId;
    QString projectName;
};

class LinkedFirebaseProjects {
public:
    virtual ~LinkedFirebaseProjects() = default;
    // The linked Firebase project's id, or none.
    virtual QCoro::Task<std::optional<QString>> resolveLinkedFirebaseProject(std::optional<QString> localDiskPath,
                                                                            QString projectId) = 0;
    // Throws when the Firebase project could not be deleted.
    virtual QCoro::Task<void> deleteLinkedFirebaseProject(QString firebaseProjectId) = 0;
    // None when the project has no link or it cannot be read.
    virtual QCoro::Task<std::optional<FirebaseProjectLink>> loadConfig(QString projectId) = 0;
};
