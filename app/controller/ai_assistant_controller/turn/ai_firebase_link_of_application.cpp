/*
 * Answers from the project open at the moment of the call: the binding lookup passes its trimmed
 * id to the helper, and the dialog request goes to the installed user side.
 */
#include "controller/ai_assistant_controller/turn/ai_firebase_link_of_application.h"

#include "controller/ai_assistant_controller/turn/ai_firebase_user_side.h"

QCoro::Task<std::optional<IntegrationBindingModel>> AiFirebaseLinkOfApplication::firebaseBinding(QString projectRoot)
{
    const QString projectId = m_scope.openProjectId().trimmed();
    if (projectId.isEmpty())
        co_return std::nullopt;
    auto loading = IntegrationBindingHelper::linkedFirebaseBinding(projectId, projectRoot);
    co_return co_await loading;
}

QCoro::Task<bool> AiFirebaseLinkOfApplication::awaitConnectDialog()
{
    const std::optional<ProjectModel> project = m_scope.openProject();
    if (!project || project->uid.trimmed().isEmpty() || project->localDiskPath.value_or(QString()).trimmed().isEmpty())
        co_return false;
    // The shared pointer and the project copy live in the coroutine frame, so both outlast the
    // wait for the dialog.
    const std::shared_ptr<AiFirebaseUserSide> side = AiFirebaseUserSide::installed();
    auto showing = side->showConnectDialog(*project);
    co_return co_await showing;
}
