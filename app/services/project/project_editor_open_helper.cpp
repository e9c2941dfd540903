#include "services/project/project_editor_open_helper.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "services/ai/skills/orvane_skill_project_loader.h"
#include "infra/clock/app_timeout.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_open_warmup_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"

#include <QDebug>
#include <QFileInfo>

namespace {

std::optional<ProjectEditorOpenHelper::Neighbours>& overridden()
{
    static std::optional<ProjectEditorOpenHelper::Neighbours> neighbours;
    return neighbours;
}

bool folderExists(const std::optional<QString>& path)
{
    return path && !path->trimmed().isEmpty() && QFileInfo(path->trimmed()).isDir();
}

// What one open keeps between its steps.
struct OpenRun {
    QString uid;
    std::optional<CreateProjectResumeArgs> resume;
    std::optional<QString> message;
    bool stopped = false;
    bool cancelled = false;
};

} // namespace

ProjectEditorOpenOutcome ProjectEditorOpenOutcome::refused()
{
    return {false, std::nullopt, ProjectEditorOpenHelper::refusedMessage};
}

QString ProjectEditorOpenHelper::warmupTimeoutLine(ProjectEditorOpenEntry entry)
{
    return entry == ProjectEditorOpenEntry::dashboard
               ? QStringLiteral("DashboardView: editor warmup timed out — opening anyway")
               : QStringLiteral("ProjectEditorOpenHelper: editor warmup timed out — opening anyway");
}

ProjectEditorOpenHelper::Neighbours ProjectEditorOpenHelper::applicationNeighbours()
{
    Neighbours n;
    n.memberUid = [] {
        const auto& user = appContainer().read(controllerAccount).userModel();
        return user ? user->uid() : QString();
    };
    n.userRole = []() -> std::optional<UserRole> {
        const auto& user = appContainer().read(controllerAccount).userModel();
        return user ? std::optional(user->userRole) : std::nullopt;
    };
    n.ensureToolchain = &RuntimeBootstrapCoordinator::ensureReadyBlocking;
    n.resolveResume = &CreateProjectResumeHelper::resolve;
    n.selectProject = [](ProjectModel project, bool openedAsSupport) {
        return appContainer().read(projectController).selectProject(std::move(project), openedAsSupport);
    };
    n.markUncleanEditorSession = [](const QString& id) {
        appContainer().read(projectSyncController).markUncleanEditorSession(id);
    };
    n.ensureLocalWorkspace = [](QString uid, ProjectModel project, bool requireMembership) {
        return ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(uid, std::move(project), requireMembership,
                                                                        false);
    };
    n.enableDiskSourceOfTruth = [](const QString& folder) {
        appContainer().read(ideSessionController).enableDiskSourceOfTruth(folder);
    };
    n.attachGit = [](QString id, std::optional<QString> folder) {
        return appContainer().read(projectGitController).attachProject(id, folder);
    };
    n.fetchRemotesInBackground = [] { appContainer().read(projectGitController).fetchRemotesInBackground(); };
    // The assistant's Orvane skill is on unless the project turned it off;
    // the per-project switch comes with the assistant's project wiring.
    n.skillsEnabled = [](const QString&) { return true; };
    n.waitForSkills = &OrvaneSkillProjectLoader::waitForEditorOpen;
    n.sessionFolder = [] { return appContainer().read(ideSessionController).lastExportPath(); };
    n.diskRevision = [] { return appContainer().read(ideSessionController).diskRevision(); };
    n.resolveManagedProjectPath = [](std::optional<QString> path, QString id) {
        return ProjectExportHelper::instance().resolveManagedProjectPath(path, id);
    };
    n.restoreProjectPathIfExists = [](std::optional<QString> path, QString id) {
        return appContainer().read(ideSessionController).restoreProjectPathIfExists(path, id);
    };
    n.warmupForEditor = [](int revision, std::function<void(double, const QString&)> onProgress, ProjectModel project,
                           QString folder) {
        return ProjectOpenWarmupHelper::warmupForEditor(revision, std::move(onProgress), project, project.uid, folder);
    };
    return n;
}

void ProjectEditorOpenHelper::setNeighbours(std::optional<Neighbours> neighbours)
{
    overridden() = std::move(neighbours);
}

QCoro::Task<ProjectEditorOpenOutcome> ProjectEditorOpenHelper::openExistingProject(QPointer<QObject> context,
                                                                                  ProjectModel project)
{
    auto opening = open(context, std::move(project), ProjectEditorOpenEntry::supportDesk);
    co_return co_await opening;
}

QCoro::Task<ProjectEditorOpenOutcome> ProjectEditorOpenHelper::open(QPointer<QObject> context, ProjectModel project,
                                                                   ProjectEditorOpenEntry entry)
{
    const Neighbours n = overridden() ? *overridden() : applicationNeighbours();
    const bool support = entry == ProjectEditorOpenEntry::supportDesk;
    auto run = std::make_shared<OpenRun>();
    run->uid = n.memberUid();
    const std::optional<UserRole> role = n.userRole();
    const bool mayLoadExisting = role && (*role == UserRole::admin || *role == UserRole::superAdmin);
    const bool canOpenAsSupport =
        support && role && (*role == UserRole::dev || *role == UserRole::admin || *role == UserRole::superAdmin);
    if (!projectRoleCanOpenProjectEditor(mayLoadExisting, run->uid, project, canOpenAsSupport))
        co_return ProjectEditorOpenOutcome::refused();

    const auto task = [n, context, project, run, support, entry]() -> QCoro::Task<int> {
        IdeTaskProgressHelper::updateProgress(QStringLiteral("Checking preview tools…"), 0.02);
        auto checking = n.ensureToolchain(context, project.typeId);
        const bool ready = co_await checking;
        if (!ready || !context) {
            run->stopped = true;
            co_return 0;
        }
        IdeTaskProgressHelper::updateProgress(QStringLiteral("Checking setup…"), 0.05);
        auto resolving = n.resolveResume(run->uid, project);
        const CreateProjectResumeDecision decision = co_await resolving;
        if (decision.message) {
            // A folder that is not ours to set up again: say so, open nothing.
            run->message = decision.message;
            run->stopped = true;
            co_return 0;
        }
        run->resume = decision.resume;
        if (run->resume) {
            IdeTaskProgressHelper::updateProgress(QStringLiteral("Preparing session…"), 0.5);
            auto selecting = n.selectProject(project, support);
            co_await selecting;
            co_return 0;
        }
        IdeTaskProgressHelper::updateProgress(QStringLiteral("Preparing session…"), 0.1);
        auto selecting = n.selectProject(project, support);
        co_await selecting;
        n.markUncleanEditorSession(project.uid);
        if (run->uid.isEmpty())
            co_return 0;

        IdeTaskProgressHelper::updateProgress(QStringLiteral("Loading workspace…"), 0.18);
        auto workspace = n.ensureLocalWorkspace(run->uid, project, !support);
        const std::optional<QString> folder = co_await workspace;
        if (folder)
            n.enableDiskSourceOfTruth(*folder);
        if (support && !context) {
            run->cancelled = true;
            co_return 0;
        }
        auto attaching = n.attachGit(project.uid, folder);
        co_await attaching;
        n.fetchRemotesInBackground();

        IdeTaskProgressHelper::updateProgress(QStringLiteral("Loading Orvane skills…"), 0.62);
        if (n.skillsEnabled(project.uid)) {
            const auto report = [](double f, const QString& detail) {
                IdeTaskProgressHelper::updateProgress(detail, 0.62 + 0.1 * f);
            };
            report(0.1, QStringLiteral("Loading Orvane skills…"));
            auto waiting = n.waitForSkills(project.uid, project.typeId);
            const bool loaded = co_await waiting;
            report(1.0, loaded ? QStringLiteral("Orvane skills ready") : QStringLiteral("Opening editor…"));
        }

        std::optional<QString> root = n.sessionFolder();
        if (!root) {
            if (folderExists(project.localDiskPath)) {
                const QString path = project.localDiskPath->trimmed();
                root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(path).value_or(path);
            } else {
                auto managing = n.resolveManagedProjectPath(project.localDiskPath, project.uid);
                const std::optional<QString> managed = co_await managing;
                if (managed)
                    if (const auto supported = ProjectDiskSyncHelper::resolveSupportedProjectRoot(*managed))
                        root = supported;
                if (!root)
                    root = n.sessionFolder();
            }
        }
        if (root) {
            const auto report = [](double f, const QString& detail) {
                IdeTaskProgressHelper::updateProgress(detail, 0.72 + 0.26 * f);
            };
            try {
                auto warming = awaitWithTimeout(n.warmupForEditor(n.diskRevision(), report, project, *root),
                                                std::chrono::duration_cast<std::chrono::milliseconds>(warmupLimit));
                co_await warming;
            } catch (const TimeoutException&) {
                qInfo().noquote() << warmupTimeoutLine(entry);
            }
        }
        co_return 0;
    };

    IdeTaskProgressHelper::Options<int> options;
    options.detail = QStringLiteral("Checking setup…");
    auto running = IdeTaskProgressHelper::run<int>(task, QStringLiteral("Opening project…"), options);
    co_await running;

    if (!context || run->stopped || run->cancelled)
        co_return ProjectEditorOpenOutcome{false, std::nullopt, run->message};
    if (run->resume)
        co_return ProjectEditorOpenOutcome{false, run->resume, std::nullopt};
    if (!folderExists(project.localDiskPath)) {
        auto restoring = n.restoreProjectPathIfExists(project.localDiskPath, project.uid);
        co_await restoring;
    }
    if (!context)
        co_return ProjectEditorOpenOutcome::notOpened();
    co_return ProjectEditorOpenOutcome::openedOutcome();
}
