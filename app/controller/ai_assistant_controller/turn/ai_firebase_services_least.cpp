/*
 * Resolves the Firebase project linked to the project open in the scope, answering nothing when
 * that project's id is empty.
 */
#include "controller/ai_assistant_controller/turn/ai_firebase_services_least.h"

QCoro::Task<std::optional<QString>> AiFirebaseLinkLeast::boundFirebaseProjectId(QString projectRoot, bool)
{
    const QString projectId = m_scope.openProjectId();
    if (projectId.isEmpty())
        co_return std::nullopt;
    auto resolving = m_projects.resolveLinkedFirebaseProject(projectRoot, projectId);
    const std::optional<QString> linked = co_await resolving;
    co_return linked;
}
