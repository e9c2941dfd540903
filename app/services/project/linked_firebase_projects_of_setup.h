#pragma once
// The Firebase links of user projects as project deletion and the account
// deletion dialog read them: the link document and the project's own files
// (FirebaseProjectSetupHelper).

#include "services/firebase/linked_firebase_projects.h"

#include <memory>

class LinkedFirebaseProjectsOfSetup final : public LinkedFirebaseProjects {
public:
    QCoro::Task<std::optional<QString>> resolveLinkedFirebaseProject(std::optional<QString> localDiskPath,
                                                                    QString projectId) override;
    QCoro::Task<void> deleteLinkedFirebaseProject(QString firebaseProjectId) override;
    QCoro::Task<std::optional<FirebaseProjectLink>> loadConfig(QString projectId) override;
};

std::shared_ptr<LinkedFirebaseProjects> applicationLinkedFirebaseProjects();
