/*
 * Builds ready-made create-project views for screenshots, each held at one fixed point of the
 * flow. create() constructs the view over one scripted object that answers for every neighbour the
 * view state takes, and either passes resume arguments to open on the Firebase step or fills in
 * the form through the view's state. For the provisioning and failure pictures it then starts the
 * real create flow, which the script stops by a call that never finishes or a runtime check that
 * fails. A holder object owns the timer behind the endless wait and becomes a child of the view,
 * so both go together.
 */
#include "view/create_project_view/create_project_screenshots.h"

#include "widgets/popup/firebase_setup_dialog_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "services/runtime/runtime_component_drivers.h"
#include "view/create_project_view/create_project_view.h"

#include <QCoro/QCoroSignal>

#include <QTimer>

namespace {

// The name is the one create() puts into the form, so the screen and the created project agree;
// only the type id varies.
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
class ScriptedNeighbours final : public CreateProjectRuntimes,
                                 public CreateProjectProjects,
                                 public CreateProjectCloudSync,
                                 public CreateProjectSourceControl,
                                 public CreateProjectEditor,
                                 public CreateProjectFirebase,
                                 public CreateProjectAccount,
                                 public CreateProjectScreen {
public:
    // The timer is created under owner but never started, which is what keeps provision() waiting.
    explicit ScriptedNeighbours(QObject* owner, bool runtimesFail = false)
        : m_never(new QTimer(owner)), m_runtimesFail(runtimesFail)
    {
    }

    bool completedForProfile(const QString&) override { return !m_runtimesFail; }
    // Failing: the Flutter SDK cannot be fetched on a machine without the network.
    QCoro::Task<bool> ensureRuntimesInline(std::function<void(const OrvaneRuntimeBootstrapState&)> onState,
                                           QString) override
    {
        if (!m_runtimesFail)
            co_return true;
        using C = OrvaneRuntimeComponent;
        using S = OrvaneRuntimeTaskStatus;
        OrvaneRuntimeBootstrapState state;
        // One failed row, three ready ones and one still pending. The doctor row counts as ready
        // although it was skipped, and carries skippedVersion in place of a version number. The
        // pending row is there for the view, which gives such a row its own text once the run has
        // failed.
        state.items = {
            OrvaneRuntimeTaskItem(C::flutterSdk, S::failed, OrvaneRuntimeComponents::requiredVersionLabel(C::flutterSdk),
                                  std::nullopt, 0, QStringLiteral("Bad state: Could not read Flutter releases metadata.")),
            OrvaneRuntimeTaskItem(C::nodeJs, S::ready, OrvaneRuntimeComponents::requiredVersionLabel(C::nodeJs),
                                  QStringLiteral("22.13.1"), 1),
            OrvaneRuntimeTaskItem(C::git, S::ready, OrvaneRuntimeComponents::requiredVersionLabel(C::git),
                                  QStringLiteral("2.39.5"), 1),
            OrvaneRuntimeTaskItem(C::flutterDoctor, S::ready, QString(), RuntimeComponentDrivers::skippedVersion, 1,
                                  QStringLiteral("Skipped — Flutter SDK missing")),
            OrvaneRuntimeTaskItem(C::firebaseCli, S::pending,
                                  OrvaneRuntimeComponents::requiredVersionLabel(C::firebaseCli)),
        };
        state.overallProgress = OrvaneRuntimeBootstrapState::overallProgressOf(state.items);
        // Reported before the false result: the view draws its runtime table from this state and
        // leaves that space empty when there are no items.
        onState(state);
        co_return false;
    }
    void cancelActiveInstall() override {}

    QCoro::Task<std::optional<ProjectModel>> createProject(QString, QString, QString typeId) override
    {
        co_return sampleProject(typeId);
    }
    QCoro::Task<CreateProjectProvisionResult> provision(ProjectModel, std::shared_ptr<CreateProjectFlowCancelToken>,
                                                        CreateProjectFlowHelper::Progress onProgress,
                                                        std::optional<QString>, CreateProjectProvisionOptions) override
    {
        onProgress(0.4, QStringLiteral("Setting up web project…"));
        auto waiting = qCoro(m_never, &QTimer::timeout);
        // The timer never fires, so the coroutine stays suspended here with 0.4 as the last
        // progress reported, and the flow does not move on.
        co_await waiting;
        co_return CreateProjectProvisionResult{};
    }
    QCoro::Task<void> abortProvisioning(ProjectModel, std::function<void(const QString&)>,
                                        std::shared_ptr<CreateProjectFlowCancelToken>) override
    {
        co_return;
    }
    QCoro::Task<std::optional<ProjectModel>> importProjectFromDisk(QString, QString, std::optional<QString>,
                                                                   QString) override
    {
        co_return std::nullopt;
    }
    void upsertProjectLocally(const ProjectModel&) override {}
    // Asks the app's own rule instead of giving a scripted answer, so the result depends on the
    // type id that create() selects.
    bool canCreate(const QString& typeId) override { return CreateProjectFlowHelper::canProvision(typeId); }

    void beginProvisioningCloudInit(const QString&) override {}
    void endProvisioningCloudInit(const QString&) override {}
    bool wasEverSynced(const QString&) override { return false; }
    void markUncleanEditorSession(const QString&) override {}

    void deleteProjectGitDir(const QString&) override {}
    QCoro::Task<std::optional<QString>> shareFirstVersion(QString, QString) override { co_return std::nullopt; }
    void attachGit(const QString&, const QString&) override {}

    bool ensureReadyForEditor(const QString&, const QString&) override { return true; }
    QCoro::Task<void> selectProject(ProjectModel, bool) override { co_return; }
    QCoro::Task<void> warmupForEditor(ProjectModel, QString, std::function<void(double, const QString&)>) override
    {
        co_return;
    }
    void enableDiskSourceOfTruth(const QString&) override {}

    QCoro::Task<bool> isFirebaseConnected(QString, QString) override { co_return false; }
    QCoro::Task<void> cancelFirebaseLogin() override { co_return; }
    std::shared_ptr<FirebaseSetupDialogNeighbours> setupDialog() override
    {
        return screenshotFirebaseSetupDialogNeighbours(true);
    }

    bool isSignedIn() override { return true; }
    bool canLoadExistingProject() override { return true; }

    void goToEditor() override {}
    void leaveScreen() override {}
    void showSnackBar(const QString&, std::optional<std::chrono::milliseconds>) override {}
    void showNotice(const QString&, std::function<void()>) override {}
    QCoro::Task<std::optional<QString>> pickProjectDirectory() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return std::nullopt; }

private:
    QTimer* m_never; // owned by the screen's holder
    bool m_runtimesFail;
};

CreateProjectViewState::Neighbours scripted(QObject* owner, bool runtimesFail = false)
{
    const auto n = std::make_shared<ScriptedNeighbours>(owner, runtimesFail);
    // The same object fills all eight slots, one for each interface it implements, and lives until
    // the last of these shared pointers is gone.
    return {n, n, n, n, n, n, n, n};
}

} // namespace

namespace CreateProjectScreenshots {

// create() checks its argument against this list. A name added here without a case there would
// pass the check and give the basics picture.
QStringList names()
{
    return {QStringLiteral("create-project-basics"), QStringLiteral("create-project-provisioning"),
            QStringLiteral("create-project-firebase"), QStringLiteral("create-project-runtime-failed")};
}

QWidget* create(const QString& name)
{
    if (!names().contains(name))
        return nullptr;
    auto* holder = new QObject();
    if (name == QLatin1String("create-project-firebase")) {
        // Resuming here needs a folder path as well as a project: without the path the view shows
        // its notice about missing local files instead of the Firebase panel.
        auto* view = new CreateProjectView(
            CreateProjectResumeArgs{sampleProject(QStringLiteral("flutter_app")), CreateProjectResumeStep::firebase,
                                    QStringLiteral("/projects/sample-project")},
            scripted(holder));
        holder->setParent(view);
        return view;
    }
    const bool failing = name == QLatin1String("create-project-runtime-failed");
    auto* view = new CreateProjectView(std::nullopt, scripted(holder, failing));
    holder->setParent(view);
    CreateProjectViewState& state = view->state();
    // Goes straight to the state and skips the formatting done while typing, so the name has to be
    // in lowercase_with_underscores form already.
    state.setName(QStringLiteral("harbor_coffee"));
    state.setDescription(QStringLiteral("Landing site for the coffee shop"));
    // The failing script reports a missing Flutter SDK, so that picture needs a Flutter type; the
    // other two use a web one.
    state.setSelectedTypeId(failing ? QStringLiteral("flutter_app") : QStringLiteral("web_basic"));
    state.setShowAdvanced(true);
    // Started last, when the form is complete. The basics picture skips this and stays on the
    // first step.
    if (name == QLatin1String("create-project-provisioning") || failing)
        GuardedScope::start(state.startCreateFlow());
    return view;
}

} // namespace CreateProjectScreenshots
