#include "view/create_project_view/create_project_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "view/create_project_view/create_project_view.h"

#include <QCoro/QCoroSignal>

#include <QTimer>

namespace {

ProjectModel sampleProject(const QString& typeId)
{
    ProjectModel project;
    project.uid = QStringLiteral("sample-project");
    project.name = QStringLiteral("harbor_coffee");
    project.typeId = typeId;
    return project;
}

// Neighbours that answer at once, except provisioning, which reports part of
// its way and then waits for good.
CreateProjectViewState::Neighbours scripted(QObject* owner)
{
    CreateProjectViewState::Neighbours n;
    n.completedForProfile = [](const QString&) { return true; };
    n.ensureRuntimesInline = [](std::function<void(const OrvaneRuntimeBootstrapState&)>, QString) -> QCoro::Task<bool> {
        co_return true;
    };
    n.cancelActiveInstall = [] {};
    n.createProject = [](QString, QString, QString typeId) -> QCoro::Task<std::optional<ProjectModel>> {
        co_return sampleProject(typeId);
    };
    n.beginProvisioningCloudInit = [](const QString&) {};
    n.endProvisioningCloudInit = [](const QString&) {};
    n.wasEverSynced = [](const QString&) { return false; };
    n.markUncleanEditorSession = [](const QString&) {};
    auto* never = new QTimer(owner);
    n.provision = [never](ProjectModel, std::shared_ptr<CreateProjectFlowCancelToken>,
                          CreateProjectFlowHelper::Progress onProgress, std::optional<QString>,
                          CreateProjectProvisionOptions) -> QCoro::Task<CreateProjectProvisionResult> {
        onProgress(0.4, QStringLiteral("Setting up web project…"));
        auto waiting = qCoro(never, &QTimer::timeout);
        co_await waiting;
        co_return CreateProjectProvisionResult{};
    };
    n.abortProvisioning = [](ProjectModel, std::function<void(const QString&)>,
                             std::shared_ptr<CreateProjectFlowCancelToken>) -> QCoro::Task<void> { co_return; };
    n.deleteProjectGitDir = [](const QString&) {};
    n.shareFirstVersion = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    n.ensureReadyForEditor = [](const QString&, const QString&) { return true; };
    n.selectProject = [](ProjectModel, bool) -> QCoro::Task<void> { co_return; };
    n.warmupForEditor = [](ProjectModel, QString, std::function<void(double, const QString&)>) -> QCoro::Task<void> {
        co_return;
    };
    n.isSignedIn = [] { return true; };
    n.enableDiskSourceOfTruth = [](const QString&) {};
    n.attachGit = [](const QString&, const QString&) {};
    n.upsertProjectLocally = [](const ProjectModel&) {};
    n.goToEditor = [] {};
    n.leaveScreen = [] {};
    n.showSnackBar = [](const QString&, std::optional<std::chrono::milliseconds>) {};
    n.showNotice = [](const QString&, std::function<void()>) {};
    n.isFirebaseConnected = [](QString) -> QCoro::Task<bool> { co_return false; };
    n.cancelFirebaseLogin = []() -> QCoro::Task<void> { co_return; };
    n.canLoadExistingProject = [] { return true; };
    n.pickProjectDirectory = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    n.importProjectFromDisk = [](QString, QString, std::optional<QString>, QString)
        -> QCoro::Task<std::optional<ProjectModel>> { co_return std::nullopt; };
    n.pickImageFile = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return n;
}

} // namespace

namespace CreateProjectScreenshots {

QStringList names()
{
    return {QStringLiteral("create-project-basics"), QStringLiteral("create-project-provisioning"),
            QStringLiteral("create-project-firebase")};
}

QWidget* create(const QString& name)
{
    if (!names().contains(name))
        return nullptr;
    auto* holder = new QObject();
    if (name == QLatin1String("create-project-firebase")) {
        auto* view = new CreateProjectView(
            CreateProjectResumeArgs{sampleProject(QStringLiteral("flutter_app")), CreateProjectResumeStep::firebase,
                                    QStringLiteral("/projects/sample-project")},
            scripted(holder));
        holder->setParent(view);
        return view;
    }
    auto* view = new CreateProjectView(std::nullopt, scripted(holder));
    holder->setParent(view);
    CreateProjectViewState& state = view->state();
    state.setName(QStringLiteral("harbor_coffee"));
    state.setDescription(QStringLiteral("Landing site for the coffee shop"));
    state.setSelectedTypeId(QStringLiteral("web_basic"));
    state.setShowAdvanced(true);
    if (name == QLatin1String("create-project-provisioning"))
        GuardedScope::start(state.startCreateFlow());
    return view;
}

} // namespace CreateProjectScreenshots
