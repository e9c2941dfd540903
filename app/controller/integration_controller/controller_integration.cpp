#include "controller/integration_controller/controller_integration.h"

#include "kernels/js/js_text.h"
#include "services/project/project_disk_sync_helper.h"

#include <exception>

ControllerIntegration::ControllerIntegration(IntegrationControllerNeighbours neighbours)
    : m_neighbours(std::move(neighbours))
{
}

std::optional<QString> ControllerIntegration::resolveProjectRoot(const ProjectModel& project)
{
    if (!project.localDiskPath)
        return std::nullopt;
    const QString path = jsTrim(*project.localDiskPath);
    if (path.isEmpty())
        return std::nullopt;
    return ProjectDiskSyncHelper::resolveSupportedProjectRoot(path).value_or(path);
}

QCoro::Task<void> ControllerIntegration::refresh(QString userId, std::optional<ProjectModel> project)
{
    if (++m_pending == 1)
        Q_EMIT changed();
    std::exception_ptr error;
    try {
        auto queued = m_refreshes.run<void>([this, userId, project]() { return refreshNow(userId, project); });
        co_await queued;
    } catch (...) {
        error = std::current_exception();
    }
    --m_pending;
    Q_EMIT changed();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> ControllerIntegration::refreshNow(QString userId, std::optional<ProjectModel> project)
{
    const QString uid = jsTrim(userId);
    if (!uid.isEmpty()) {
        auto compacting = m_neighbours.identities->compactDuplicateIdentities(uid);
        m_identities = co_await compacting;
        auto reading = m_neighbours.identities->activeIdentity(uid);
        m_activeIdentity = co_await reading;
    } else {
        m_identities.clear();
        m_activeIdentity.reset();
    }
    m_projectRoot.reset();
    m_binding.reset();
    if (!project)
        co_return;
    m_projectRoot = resolveProjectRoot(*project);
    if (m_projectRoot && !uid.isEmpty()) {
        auto reading = m_neighbours.firebase->linkedFirebaseBinding(project->uid, *m_projectRoot);
        m_binding = co_await reading;
    }
}

QCoro::Task<bool> ControllerIntegration::connectFirebase(QPointer<QObject> context, bool forceProjectPicker,
                                                         QString userId, std::optional<ProjectModel> project)
{
    std::optional<bool> result;
    if (const std::shared_ptr<IntegrationConnectDialogs> dialogs = m_neighbours.dialogs) {
        if (project) {
            auto showing = dialogs->showForProject(context, *project, forceProjectPicker);
            result = co_await showing;
        } else {
            auto showing = dialogs->showLogin(context);
            result = co_await showing;
        }
    }
    auto refreshing = refresh(userId, project);
    co_await refreshing;
    co_return result.value_or(false);
}

QCoro::Task<void> ControllerIntegration::disconnectFirebase(QString userId, std::optional<ProjectModel> project)
{
    if (project) {
        auto unlinking = m_neighbours.firebase->disconnectFromApp(project->uid, resolveProjectRoot(*project));
        co_await unlinking;
    }
    auto clearing = m_neighbours.identities->clearGoogleIdentities(userId);
    co_await clearing;
    auto refreshing = refresh(userId, project);
    co_await refreshing;
    auto signingOut = m_neighbours.firebase->logout();
    co_await signingOut;
}

QCoro::Task<void> ControllerIntegration::setActiveGoogleIdentity(QString identityId, QString userId,
                                                                 std::optional<ProjectModel> project)
{
    auto storing = m_neighbours.identities->setActiveIdentity(identityId, userId);
    co_await storing;
    auto refreshing = refresh(userId, project);
    co_await refreshing;
}
