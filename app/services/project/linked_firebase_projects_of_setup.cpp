#include "services/project/linked_firebase_projects_of_setup.h"

#include "services/project/firebase_project_setup_helper.h"

QCoro::Task<std::optional<QString>> LinkedFirebaseProjectsOfSetup::resolveLinkedFirebaseProject(
    std::optional<QString> localDiskPath, QString projectId)
{
    auto resolveLinkedFirebaseProjectTask = FirebaseProjectSetupHelper::resolveLinkedFirebaseProject(std::move(localDiskPath), std::move(projectId));
    const std::optional<FirebaseLinkedProjectInfo> linked =
        co_await resolveLinkedFirebaseProjectTask;
    if (!linked)
        co_return std::nullopt;
    co_return linked->projectId;
}

QCoro::Task<void> LinkedFirebaseProjectsOfSetup::deleteLinkedFirebaseProject(QString firebaseProjectId)
{
    auto deleteLinkedFirebaseProjectTask = FirebaseProjectSetupHelper::deleteLinkedFirebaseProject(std::move(firebaseProjectId));
    co_await deleteLinkedFirebaseProjectTask;
}

QCoro::Task<std::optional<FirebaseProjectLink>> LinkedFirebaseProjectsOfSetup::loadConfig(QString projectId)
{
    auto loadConfigTask = FirebaseProjectSetupHelper::loadConfig(std::move(projectId));
    const std::optional<FirebaseConfigModel> config = co_await loadConfigTask;
    if (!config)
        co_return std::nullopt;
    co_return FirebaseProjectLink{FirebaseProjectSetupHelper::isConfigConnected(config), config->firebaseProjectId,
                                  config->firebaseProjectName};
}

std::shared_ptr<LinkedFirebaseProjects> applicationLinkedFirebaseProjects()
{
    static const std::shared_ptr<LinkedFirebaseProjects> links = std::make_shared<LinkedFirebaseProjectsOfSetup>();
    return links;
}
