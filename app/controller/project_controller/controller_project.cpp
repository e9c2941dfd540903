/*
 * Holds the project open in the editor and carries changes of it to the editor, the folder on this
 * machine and the stored document. Opening runs in a fixed order: the old editor state goes first,
 * then the project is replaced, then its folder, open files and assistant follow. A freshly
 * scaffolded project ends in the same linking step as an existing folder, and linking and the
 * skill flag both write through one bounded update. Several methods are coroutines that the
 * controller may not outlive, so those that use members after a wait first check a QPointer to it.
 */
#include "controller/project_controller/controller_project.h"

#include "infra/error/error_text.h"
#include "model/project/project_type.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/project_disk_sync_helper.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

namespace {

// noquote keeps paths and ids in the log free of added quotes and escapes.
void print(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

// False for no path, a blank one, or one that names a file; selectProject relies on a true result
// to dereference the path.
bool folderExists(const std::optional<QString>& path)
{
    return path && !path->trimmed().isEmpty() && QFileInfo(path->trimmed()).isDir();
}

} // namespace

ControllerProject::ControllerProject(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

ControllerProject::~ControllerProject() = default;

QCoro::Task<void> ControllerProject::selectProject(ProjectModel project, bool openedAsSupport, bool watchDisk)
{
    // Turns null when the controller is destroyed, so it is checked after each wait before a
    // member is touched.
    const QPointer<ControllerProject> self(this);
    // Runs while the old project is still the selected one, because pending saves are written
    // during the reset. Replacing m_selectedProject earlier would let them run with the new
    // project current.
    auto resetting = m_deps.editor->resetEditorState();
    co_await resetting;
    if (!self)
        co_return;
    m_selectedProject = project;
    m_openedAsSupport = openedAsSupport;
    // Listeners hear of the new project before its files and assistant are ready; the second
    // signal at the end tells them that the switch is complete.
    Q_EMIT changed();
    if (!m_deps.member->memberUid().isEmpty())
        m_deps.dashboard->recordProjectOpened(project.uid);
    if (!folderExists(project.localDiskPath)) {
        auto restoring = m_deps.editor->restoreProjectPathIfExists(project.localDiskPath, project.uid, watchDisk);
        // Not awaited here, so a slow search for the folder does not hold up the open files or the
        // assistant.
        GuardedScope::start(std::move(restoring));
    } else {
        // The stored path may point at a folder from which a supported project root can be
        // resolved; that root is then used, and otherwise the normalized folder itself.
        const QString folder = ProjectDiskSyncHelper::normalizePath(project.localDiskPath->trimmed());
        m_deps.editor->setLastExportPath(ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder).value_or(folder),
                                         watchDisk);
    }
    m_deps.editor->restoreOpenEditorFiles(project.uid);
    // The local shared_ptr keeps the assistant alive across the wait even if the controller and
    // its dependencies go meanwhile.
    if (const std::shared_ptr<CurrentProjectAssistant> assistant = m_deps.assistant) {
        auto preparing = assistant->prepareForProjectSwitch();
        co_await preparing;
        if (!self)
            co_return;
        assistant->syncSkillsForProject();
    }
    Q_EMIT changed();
}

// Clears memory only: the editor state is not reset and nothing is written. The signal is sent
// even when no project was selected.
void ControllerProject::clearProject()
{
    m_selectedProject.reset();
    m_openedAsSupport = false;
    Q_EMIT changed();
}

// Callers get no result: a refused write, a time-out and an exception each end in a log line and a
// normal return. Members are used only before the first wait, so no QPointer check is needed here.
QCoro::Task<void> ControllerProject::boundedUpdate(QString projectId, QVariantMap fields, QString timeoutLine,
                                                   QString errorPrefix)
{
    // Captures nothing and takes its values by copy, so they live in the coroutine's own frame and
    // do not depend on this call or the controller still being there.
    auto update = [](std::shared_ptr<CurrentProjectDocuments> documents, QString id, QVariantMap values,
                     QString prefix) -> QCoro::Task<void> {
        auto writing = documents->updateProject(id, values);
        if (!co_await writing)
            print(prefix + QStringLiteral("update refused for ") + id);
    };
    try {
        auto bounded = awaitWithTimeout(update(m_deps.documents, projectId, fields, errorPrefix),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(documentWriteLimit));
        co_await bounded;
    } catch (const TimeoutException&) {
        // Has its own handler ahead of the general one, so the caller's line is logged instead of
        // the exception's text.
        print(timeoutLine);
    } catch (const std::exception& error) {
        print(errorPrefix + ErrorText::of(error));
    }
}

QCoro::Task<void> ControllerProject::markSkillChanged(QString projectId)
{
    if (projectId.isEmpty())
        co_return;
    // The early return for a flag already set covers the open project alone; for another project
    // the flag is not known here, so the document is written again on every call.
    const bool current = m_selectedProject && m_selectedProject->uid == projectId;
    if (current && m_selectedProject->isSkillChanged)
        co_return;
    // One time serves both memory and document, so the two copies carry the same updatedAt.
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

// Works from the nearest place outwards: the open project in memory, the editor's path, the
// member's key on this machine, and last the shared document. The steps before the role check
// therefore hold for view members too. Without a signed-in member nothing happens at all.
QCoro::Task<void> ControllerProject::linkProjectFromDisk(QString description, QString localDiskPath, QString name,
                                                         QString projectId, QString typeId, QString iconEmoji,
                                                         bool watchDisk)
{
    const QPointer<ControllerProject> self(this);
    const QString uid = m_deps.member->memberUid();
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
    m_deps.editor->setLastExportPath(localDiskPath, watchDisk);
    m_deps.folders->saveMemberDiskPath(localDiskPath, uid, projectId);

    // The role is looked up in the cheapest place first: the open project, then the dashboard's
    // list, then a read of the document.
    if (!project)
        project = m_deps.dashboard->knownProject(projectId);
    if (!project) {
        auto fetching = fetchProjectById(projectId);
        project = co_await fetching;
        if (!self)
            co_return;
    }
    // A project found nowhere counts as view, so an unknown role never leads to a write of the
    // document.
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

// None stands for an empty id, a missing document and a failed read alike; only the last is
// logged.
QCoro::Task<std::optional<ProjectModel>> ControllerProject::fetchProjectById(QString projectId)
{
    if (projectId.isEmpty())
        co_return std::nullopt;
    try {
        auto reading = m_deps.documents->readProject(projectId);
        const std::optional<QVariantMap> document = co_await reading;
        if (!document)
            co_return std::nullopt;
        QVariantMap map = *document;
        // A document without its own uid takes the id it was read under: one holding only a name,
        // read as "p1", gets uid "p1". Later comparisons by uid depend on this.
        if (!map.contains(QStringLiteral("uid")))
            map.insert(QStringLiteral("uid"), projectId);
        co_return ProjectModel::fromMap(map);
    } catch (const std::exception& error) {
        print(QStringLiteral("ControllerProject.fetchProjectById: ") + ErrorText::of(error));
        co_return std::nullopt;
    }
}

// Takes over the whole given project, not just its membership, and ignores it when another project
// is open.
void ControllerProject::applyRemoteCollaborationFields(const ProjectModel& project)
{
    if (!m_selectedProject || m_selectedProject->uid != project.uid)
        return;
    ProjectModel next = project;
    // The folder belongs to this machine: with "/a" here and "/b" in the incoming copy, "/a"
    // stays. The incoming path is taken only when there is none here.
    if (m_selectedProject->localDiskPath && !m_selectedProject->localDiskPath->isEmpty())
        next.localDiskPath = m_selectedProject->localDiskPath;
    m_selectedProject = next;
    Q_EMIT changed();
}

// The exceptions thrown below never leave this method; the handler at the end turns them into the
// outcome's failure text.
QCoro::Task<ControllerProject::ScaffoldOutcome> ControllerProject::scaffoldNewProject(QString description,
                                                                                    QString packageName,
                                                                                    QString projectId,
                                                                                    QString projectName,
                                                                                    QString typeId)
{
    const QPointer<ControllerProject> self(this);
    try {
        const bool flutter = ProjectType::fromId(typeId).isFlutter;
        std::optional<QString> root;
        if (flutter) {
            auto creating = m_deps.folders->createFlutterProject(
                packageName.isEmpty() ? QStringLiteral("my_app") : packageName, projectId, projectName, typeId);
            root = co_await creating;
        } else {
            auto creating = m_deps.folders->createWebProject(projectName, projectId, typeId);
            root = co_await creating;
        }
        if (!root)
            throw std::runtime_error("Could not create the local project.");
        // The root is tested in both directions, so a folder of the wrong kind is never linked to
        // the project.
        if (flutter && !ProjectDiskSyncHelper::isFlutterProjectRoot(*root))
            throw std::runtime_error("Flutter scaffold was not created on disk.");
        if (!flutter && ProjectDiskSyncHelper::isFlutterProjectRoot(*root))
            throw std::runtime_error("Web project was scaffolded as Flutter — check project type.");
        // A controller that is gone gives an outcome with neither root nor failure text, so a
        // caller cannot count on a text whenever the root is missing.
        if (!self)
            co_return ScaffoldOutcome{};
        auto linking = linkProjectFromDisk(description, *root, projectName, projectId, typeId, QString());
        co_await linking;
        if (!self)
            co_return ScaffoldOutcome{};
        // Must follow the linking, which sets the same path with watchDisk at its default of true;
        // this call leaves it at false. It also sets the path when linking returned early because
        // nobody is signed in.
        m_deps.editor->setLastExportPath(*root, false);
        co_return ScaffoldOutcome{*root, {}};
    } catch (const std::exception& error) {
        co_return ScaffoldOutcome{std::nullopt, ErrorText::of(error)};
    }
}
