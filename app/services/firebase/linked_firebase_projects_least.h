#pragma once
// Least form of the Firebase links of user projects until the Firebase issue
// lands: no project has a stored link, so none is resolved, loaded or deleted.

#include "services/firebase/linked_firebase_projects.h"

#include <memory>

class LinkedFirebaseProjectsLeast final : public LinkedFirebaseProjects {
public:
    QCoro::Task<std::optional<QString>> resolveLinkedFirebaseProject(std::optional<QString> localDiskPath,
                                                                    QString projectId) override;
    QCoro::Task<void> deleteLinkedFirebaseProject(QString firebaseProjectId) override;
    QCoro::Task<std::optional<FirebaseProjectLink>> loadConfig(QString projectId) override;
};
