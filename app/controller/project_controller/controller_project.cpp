#include "controller/project_controller/controller_project.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/error/error_text.h"
#include "model/project/project_type.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/create_project_flow_helper.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_export_helper.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QFileInfo>

namespace {

void print(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

bool folderExists(const std::optional<QString>& path)
{
    return path && !path->trimmed().isEmpty() && QFileInfo(path->trimmed()).isDir();
}

} // namespace

ControllerProject::Dependencies ControllerProject::defaultDependencies()
{
    Dependencies d;
    d.memberUid = [] {
        const auto& user = appContainer().read(controllerAccount).userModel();
        return user ? user->uid() : QString();
    };
    d.updateProject = [](QString id, QVariantMap fields) {
        return CRUDFirestore::instance().updateDocument(QStringLiteral("Projects"), fields, id);
    };
    d.readProject = [](QString id) { return CRUDFirestore::instance().getDocument(QStringLiteral("Projects"), id); };
    d.knownProject = [](QString id) { return appContainer().read(dashboardController).projectById(id); };
    d.recordProjectOpened = [](QString id) { appContainer().read(dashboardController).recordProjectOpened(id); };
    d.resetEditorState = [] { return appContainer().read(ideSessionController).resetEditorState(); };
    d.setLastExportPath = [](QString folder, bool watchDisk) {
        appContainer().read(ideSessionController).setLastExportPath(folder, watchDisk);
    };
    d.restoreProjectPathIfExists = [](std::optional<QString> folder, QString id, bool watchDisk) {
        return appContainer().read(ideSessionController).restoreProjectPathIfExists(folder, id, watchDisk);
    };
    d.restoreOpenEditorFiles = [](QString id) {
        appContainer().read(ideSessionController).restoreOpenEditorFilesForProject(id);
    };
    // The assistant's project switch and skill sync come with its project
    // wiring; until then there is nothing to prepare.
    d.prepareForProjectSwitch = []() -> QCoro::Task<void> { co_return; };
    d.syncSkillsForProject = [] {};
    d.saveMemberDiskPath = &ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath;
    d.createWebProject = [](QString name, QString id, QString typeId) -> QCoro::Task<std::optional<QString>> {
        auto creating = ProjectExportHelper::instance().createWebProject(name, std::nullopt,
                                                                         ProjectExportLocation::managed, id, typeId);
        const ProjectExportResult result = co_await creating;
        co_return result.path;
    };
    d.createFlutterProject = [](QString packageName, QString id, QString name,
                                QString typeId) -> QCoro::Task<std::optional<QString>> {
        auto creating = ProjectExportHelper::instance().createFlutterProject(packageName, id, name, typeId);
        const std::optional<ProjectExportResult> result = co_await creating;
        co_return result ? std::optional(result->path) : std::nullopt;
    };
    return d;
}

ControllerProject::ControllerProject() : ControllerProject(defaultDependencies()) {}

ControllerProject::ControllerProject(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

ControllerProject::~ControllerProject()
{
    *m_alive = false;
}

QCoro::Task<void> ControllerProject::selectProject(ProjectModel project, bool openedAsSupport, bool watchDisk)
{
    const auto alive = m_alive;
    auto resetting = m_deps.resetEditorState();
    co_await resetting;
    if (!*alive)
        co_return;
    m_selectedProject = project;
    m_openedAsSupport = openedAsSupport;
    Q_EMIT changed();
    if (!m_deps.memberUid().isEmpty())
        m_deps.recordProjectOpened(project.uid);
    if (!folderExists(project.localDiskPath)) {
        auto restoring = m_deps.restoreProjectPathIfExists(project.localDiskPath, project.uid, watchDisk);
        GuardedScope::start(std::move(restoring));
    } else {
        const QString folder = ProjectDiskSyncHelper::normalizePath(project.localDiskPath->trimmed());
        m_deps.setLastExportPath(ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder).value_or(folder), watchDisk);
    }
    m_deps.restoreOpenEditorFiles(project.uid);
    auto preparing = m_deps.prepareForProjectSwitch();
    co_await preparing;
    if (!*alive)
        co_return;
    m_deps.syncSkillsForProject();
    Q_EMIT changed();
}

void ControllerProject::clearProject()
{
    m_selectedProject.reset();
    m_openedAsSupport = false;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerProject::boundedUpdate(QString projectId, QVariantMap fields, QString timeoutLine,
                                                   QString errorPrefix)
{
    auto update = [](Dependencies deps, QString id, QVariantMap values, QString prefix) -> QCoro::Task<void> {
        auto writing = deps.updateProject(id, values);
        if (!co_await writing)
            print(prefix + QStringLiteral("update refused for ") + id);
    };
    try {
        auto bounded = awaitWithTimeout(update(m_deps, projectId, fields, errorPrefix),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(documentWriteLimit));
        co_await bounded;
    } catch (const TimeoutException&) {
        print(timeoutLine);
    } catch (const std::exception& error) {
        print(errorPrefix + ErrorText::of(error));
    }
}

QCoro::Task<void> ControllerProject::markSkillChanged(QString projectId)
{
    if (projectId.isEmpty())
        co_return;
    const bool current = m_selectedProject && m_selectedProject->uid == projectId;
    if (current && m_selectedProject->isSkillChanged)
        co_return;
    const QDateTime now = AppClock::instance().nowUtc();
    if (current) {
        m_selectedProject = m_selectedProject->copyWith({.isSkillChanged = true, .updatedAt = now});
        Q_EMIT changed();
    }
    auto writing = boundedUpdate(projectId,
                                 {{QStringLiteral("isSkillChanged"), true}, {QStringLiteral("updatedAt"), now}},
                                 QStringLiteral("ControllerProject.markSkillChanged: Firestore update timed out for ") +
                                     projectId + QLatin1Char('.'),
                                 QStringLiteral("ControllerProject.markSkillChanged: "));
    co_await writing;
}

QCoro::Task<void> ControllerProject::linkProjectFromDisk(QString description, QString localDiskPath, QString name,
                                                         QString projectId, QString typeId, QString iconEmoji,
                                                         bool watchDisk)
{
    const auto alive = m_alive;
    const QString uid = m_deps.memberUid();
    if (uid.isEmpty())
        co_return;
    if (typeId.isEmpty())
        typeId = QStringLiteral("flutter_app");
    const QDateTime now = AppClock::instance().nowUtc();
    std::optional<ProjectModel> project;
    if (m_selectedProject && m_selectedProject->uid == projectId) {
        m_selectedProject = m_selectedProject->copyWith({.description = description,
                                                         .iconEmoji = iconEmoji,
                                                         .localDiskPath = localDiskPath,
                                                         .name = name,
                                                         .typeId = typeId,
                                                         .updatedAt = now});
        project = m_selectedProject;
        Q_EMIT changed();
    }
    m_deps.setLastExportPath(localDiskPath, watchDisk);
    m_deps.saveMemberDiskPath(localDiskPath, uid, projectId);

    if (!project && m_deps.knownProject)
        project = m_deps.knownProject(projectId);
    if (!project) {
        auto fetching = fetchProjectById(projectId);
        project = co_await fetching;
        if (!*alive)
            co_return;
    }
    const ProjectRole role = project ? project->roleForMember(uid) : ProjectRole::view;
    if (role != ProjectRole::owner && role != ProjectRole::edit) {
        qCDebug(lcProject).noquote() << QStringLiteral("ControllerProject.linkProjectFromDisk: ") + projectId +
                                              QStringLiteral(" linked on this machine only (no edit role).");
        co_return;
    }
    auto writing = boundedUpdate(projectId,
                                 {{QStringLiteral("localDiskPath"), localDiskPath},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("description"), description},
                                  {QStringLiteral("iconEmoji"), iconEmoji},
                                  {QStringLiteral("typeId"), typeId},
                                  {QStringLiteral("updatedAt"), now}},
                                 QStringLiteral("ControllerProject.linkProjectFromDisk: Firestore update timed out for ") +
                                     projectId + QStringLiteral(" — local disk path is still linked in memory."),
                                 QStringLiteral("ControllerProject.linkProjectFromDisk: "));
    co_await writing;
}

QCoro::Task<std::optional<ProjectModel>> ControllerProject::fetchProjectById(QString projectId)
{
    if (projectId.isEmpty())
        co_return std::nullopt;
    try {
        auto reading = m_deps.readProject(projectId);
        const std::optional<QVariantMap> document = co_await reading;
        if (!document)
            co_return std::nullopt;
        QVariantMap map = *document;
        if (!map.contains(QStringLiteral("uid")))
            map.insert(QStringLiteral("uid"), projectId);
        co_return ProjectModel::fromMap(map);
    } catch (const std::exception& error) {
        print(QStringLiteral("ControllerProject.fetchProjectById: ") + ErrorText::of(error));
        co_return std::nullopt;
    }
}

void ControllerProject::applyRemoteCollaborationFields(const ProjectModel& project)
{
    if (!m_selectedProject || m_selectedProject->uid != project.uid)
        return;
    ProjectModel next = project;
    if (m_selectedProject->localDiskPath && !m_selectedProject->localDiskPath->isEmpty())
        next.localDiskPath = m_selectedProject->localDiskPath;
    m_selectedProject = next;
    Q_EMIT changed();
}

QCoro::Task<ControllerProject::ScaffoldOutcome> ControllerProject::scaffoldNewProject(QString description,
                                                                                    QString packageName,
                                                                                    QString projectId,
                                                                                    QString projectName,
                                                                                    QString typeId)
{
    const auto alive = m_alive;
    try {
        const bool flutter = ProjectType::fromId(typeId).isFlutter;
        std::optional<QString> root;
        if (flutter) {
            auto creating = m_deps.createFlutterProject(packageName.isEmpty() ? QStringLiteral("my_app") : packageName,
                                                        projectId, projectName, typeId);
            root = co_await creating;
        } else {
            auto creating = m_deps.createWebProject(projectName, projectId, typeId);
            root = co_await creating;
        }
        if (!root)
            throw std::runtime_error("Could not create the local project.");
        if (flutter && !ProjectDiskSyncHelper::isFlutterProjectRoot(*root))
            throw std::runtime_error("Flutter scaffold was not created on disk.");
        if (!flutter && ProjectDiskSyncHelper::isFlutterProjectRoot(*root))
            throw std::runtime_error("Web project was scaffolded as Flutter — check project type.");
        if (!*alive)
            co_return ScaffoldOutcome{};
        auto linking = linkProjectFromDisk(description, *root, projectName, projectId, typeId, QString());
        co_await linking;
        if (!*alive)
            co_return ScaffoldOutcome{};
        m_deps.setLastExportPath(*root, false);
        co_return ScaffoldOutcome{*root, {}};
    } catch (const std::exception& error) {
        co_return ScaffoldOutcome{std::nullopt, ErrorText::of(error)};
    }
}
