/*
 * Hands the share to the project git controller and passes its task back unchanged.
 */
#include "controller/ai_assistant_controller/project/ai_project_git_share.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_git_controller/controller_project_git.h"

QCoro::Task<std::optional<QString>> AiProjectGitShare::shareAfterAiTurn()
{
    return appContainer().read(projectGitController).shareAfterAiTurn();
}
