#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "model/project/project_model.h"

ControllerProjectEditorLock::~ControllerProjectEditorLock()
{
    m_projectId.reset();
    m_userId.reset();
}

QCoro::Task<void> ControllerProjectEditorLock::startSession(std::optional<QString> userId, ProjectModel project)
{
    const bool openedAsSupport = appContainer().read(projectController).openedAsSupport();
    auto starting = startSession(std::move(userId), std::move(project), openedAsSupport);
    co_await starting;
}

QCoro::Task<void> ControllerProjectEditorLock::startSession(std::optional<QString> userId, ProjectModel project,
                                                            bool openedAsSupport)
{
    auto stopping = stopSession();
    co_await stopping;
    m_projectId = project.uid;
    m_userId = userId;
    m_openedAsSupport = openedAsSupport;
    m_role = userId ? project.roleForMember(*userId) : ProjectRole::view;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerProjectEditorLock::stopSession()
{
    clear();
    Q_EMIT changed();
    co_return;
}

bool ControllerProjectEditorLock::canEditProject() const
{
    if (!m_userId)
        return false;
    return sessionCanEdit();
}

bool ControllerProjectEditorLock::sessionCanEdit() const
{
    if (m_openedAsSupport)
        return true;
    return m_role == ProjectRole::edit || m_role == ProjectRole::owner;
}

void ControllerProjectEditorLock::clear()
{
    m_projectId.reset();
    m_userId.reset();
    m_role = ProjectRole::view;
    m_openedAsSupport = false;
}
