/*
 * Drives the create-project flow: checks the preview runtimes, creates the project document,
 * provisions its folder, stops at Firebase for types that need it, saves the first version and
 * opens the editor. A fresh start and a resume are separate flows that meet in afterProvisioned.
 * Cancelling a fresh start cleans up and returns to the details, while cancelling a resume leaves
 * the screen. The work itself is done by the neighbours in m_n, and the view is told of changes
 * through the changed signal. Since the state may be destroyed while a step is awaited, code that
 * goes on to use members first checks a QPointer to itself.
 */
#include "view/create_project_view/create_project_view_state.h"

#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/runtime/orvane_runtime_bootstrap_models.h"
#include "infra/crash/guarded_scope.h"
#include "infra/progress/monotonic_progress_fraction.h"
#include "infra/logging/log_categories.h"

#include <QCoro/QCoroSignal>

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

void print(const QString& line)
{
    // noquote() keeps QDebug from putting the text in quotes and escaping its characters.
    qCWarning(lcProject).noquote() << line;
}

} // namespace

// Only sets the starting values; no work begins here. A resumed setup is started later, by
// attach().
CreateProjectViewState::CreateProjectViewState(Neighbours neighbours, std::optional<CreateProjectResumeArgs> resume,
                                               QObject* parent)
    : QObject(parent), m_n(std::move(neighbours)), m_resume(std::move(resume))
{
    if (!m_resume) {
        // The first type that can be created is preselected, never one that
        // would fail.
        if (!isTypeAvailable(m_selectedTypeId))
            for (const ProjectType& type : ProjectType::wizardOrder())
                if (isTypeAvailable(type.id)) {
                    // The first match in wizard order wins. If no type can be created, the default
                    // stays selected and canContinueBasics() keeps the user from going on.
                    m_selectedTypeId = type.id;
                    break;
                }
        return;
    }
    const ProjectModel& project = m_resume->project;
    // A stored project without a type is treated as a Flutter app.
    m_selectedTypeId = project.typeId.isEmpty() ? QStringLiteral("flutter_app") : project.typeId;
    m_name = DartPackageNameHelper::asTypedPackageName(project.name);
    m_description = project.description;
    // The project and its folder are set for both kinds of resume, because the Firebase step and
    // openEditor() return without doing anything when either is missing.
    m_createdProject = project;
    m_diskPath = m_resume->diskPath;
    if (m_resume->step == CreateProjectResumeStep::firebase) {
        m_step = CreateProjectStep::firebase;
    } else {
        m_step = CreateProjectStep::provisioning;
        m_phase = CreateProjectPhase::project;
        // 0.2 is where the runtimes' share of the bar ends and the project's begins.
        // resumeFlowBody() sets the value again once it knows whether the runtimes are ready.
        m_progress = 0.2;
        m_statusDetail = QStringLiteral("Finishing project setup…");
    }
}

CreateProjectViewState::~CreateProjectViewState() = default;

// Only sets a flag and cancels nothing. Steps that are still running stop at their next isShown()
// check.
void CreateProjectViewState::dispose()
{
    m_disposed = true;
}

void CreateProjectViewState::leave()
{
    // Once left, the screen counts as gone: a later step never leaves twice.
    if (!isShown())
        return;
    // Set before leaving, so that a call coming back in while the view is being popped ends at the
    // check above. From here on notify() and snack() do nothing.
    m_disposed = true;
    m_n.screen->leaveScreen();
}

void CreateProjectViewState::notify()
{
    if (isShown())
        Q_EMIT changed();
}

void CreateProjectViewState::snack(const QString& text)
{
    if (isShown() && m_n.screen)
        m_n.screen->showSnackBar(text, snackBarTime);
}

void CreateProjectViewState::setName(const QString& name)
{
    m_name = name;
    notify();
}

// The id comparison turns away an id for which fromId() returns a type with a different id, so an
// unknown id can't slip in through a fallback type.
void CreateProjectViewState::setSelectedTypeId(const QString& typeId)
{
    // A locked tile never becomes the selection.
    if (ProjectType::fromId(typeId).id != typeId || !isTypeAvailable(typeId))
        return;
    m_selectedTypeId = typeId;
    notify();
}

void CreateProjectViewState::setShowAdvanced(bool show)
{
    m_showAdvanced = show;
    notify();
}

void CreateProjectViewState::setIconPath(std::optional<QString> path)
{
    m_iconPath = std::move(path);
    notify();
}

QStringList CreateProjectViewState::stepLabels() const
{
    QStringList labels{QStringLiteral("Details"), QStringLiteral("Setup")};
    if (selectedType().requiresFirebase)
        labels << QStringLiteral("Firebase");
    return labels;
}

// A name made only of spaces counts as empty.
bool CreateProjectViewState::canContinueBasics() const
{
    return !m_name.trimmed().isEmpty() && isTypeAvailable(m_selectedTypeId);
}

// False as well when there is no projects neighbour. canCreate() isn't asked about a type that is
// marked as coming soon.
bool CreateProjectViewState::isTypeAvailable(const QString& typeId) const
{
    return !ProjectType::fromId(typeId).isComingSoon && m_n.projects && m_n.projects->canCreate(typeId);
}

QList<ProjectType> CreateProjectViewState::wizardTypes() const
{
    QList<ProjectType> types = ProjectType::wizardOrder();
    // The flag is reused on these copies as a general lock: a type that can't be created on this
    // computer is marked just like one that is really coming soon.
    for (ProjectType& type : types)
        type.isComingSoon = !isTypeAvailable(type.id);
    return types;
}

CreateProjectProvisionOptions CreateProjectViewState::provisionOptions() const
{
    // Filled by position: bundle id first, then website. Blank fields become empty strings.
    return {m_bundleId.trimmed(), m_websiteUrl.trimmed()};
}

int CreateProjectViewState::railIndex() const
{
    const int index = m_step == CreateProjectStep::basics ? 0 : m_step == CreateProjectStep::provisioning ? 1 : 2;
    // A type without Firebase has two labels, so the index is capped: the firebase step would give
    // min(2, 1) = 1.
    return std::min(index, int(stepLabels().size()) - 1);
}

// Goes by the type of the created project, not by the current selection. The progress of 1 is set
// by afterProvisioned() and again by stopFirebaseAndGoBack().
bool CreateProjectViewState::showsContinueToFirebase() const
{
    return m_createdProject && m_diskPath && m_progress >= 1.0 &&
           ProjectType::fromId(m_createdProject->typeId).requiresFirebase;
}

// The tracker is static and keeps its state between phases and runs, so a phase that starts lower
// than the last one ended has to reset it first.
void CreateProjectViewState::resetAndAdvance(double value)
{
    MonotonicProgressFraction::reset();
    m_progress = MonotonicProgressFraction::advance(value);
}

void CreateProjectViewState::setProgress(double value)
{
    m_progress = MonotonicProgressFraction::advance(value);
}

// Leaves m_phase at runtime or project, and both flows read it right afterwards to decide whether
// to run runtimeCheck(). With the runtimes in place the bar starts at 0.2, otherwise at 0.02.
void CreateProjectViewState::enterSetup(const QString& typeId, const QString& projectText)
{
    m_step = CreateProjectStep::provisioning;
    const bool runtimesDone = m_n.runtimes->completedForProfile(typeId);
    m_phase = runtimesDone ? CreateProjectPhase::project : CreateProjectPhase::runtime;
    resetAndAdvance(runtimesDone ? 0.2 : 0.02);
    m_statusDetail = runtimesDone ? projectText : QStringLiteral("Checking preview runtimes…");
    // Drops what an earlier attempt reported, so that a retry doesn't begin with the old failure
    // still showing.
    m_runtimeState.reset();
    m_runtimeFailure.reset();
    notify();
}

void CreateProjectViewState::enterProjectPhase(const QString& text)
{
    m_phase = CreateProjectPhase::project;
    // Puts the bar at the end of the runtimes' share, whatever fraction they reported last.
    resetAndAdvance(0.2);
    m_statusDetail = text;
    notify();
}

// m_cancelCleanupDone is needed next to m_cancelling because the clean-up clears m_cancelling when
// it ends. A flow that wakes up after that still sees that it was stopped; both flags are cleared
// when the next flow starts.
bool CreateProjectViewState::flowStopping() const
{
    return !isShown() || m_cancelCleanupDone || m_cancelling;
}

CreateProjectFlowHelper::Progress CreateProjectViewState::provisionProgress()
{
    // The provisioner may report after the state is destroyed, so self is tested before any member
    // is read.
    return [this, self = QPointer<CreateProjectViewState>(this)](double fraction, const QString& detail) {
        if (!self || !isShown() || m_cancelling || m_cancelCleanupDone)
            return;
        // Maps 0..1 to 0.2..0.9, so a fraction of 0.5 shows as 0.55. The last tenth is filled when
        // afterProvisioned() sets 1.
        setProgress(0.2 + 0.7 * fraction);
        m_statusDetail = detail;
        notify();
    };
}

void CreateProjectViewState::attach()
{
    if (m_resumeStarted || !m_resume)
        return;
    // Set before posting, so a second call can't start the resume twice.
    m_resumeStarted = true;
    const QPointer<CreateProjectViewState> self(this);
    GuardedScope::post(this, [this, self] {
        // Checked again because the screen may have been left before the posted call runs. A
        // resume at the Firebase step starts nothing and waits for the user.
        if (self && isShown() && m_resume && m_resume->step == CreateProjectResumeStep::setup) {
            GuardedScope::start(resumeSetupFlow());
        }
    });
}

QCoro::Task<bool> CreateProjectViewState::runtimeCheck(QString typeId)
{
    const QPointer<CreateProjectViewState> self(this);
    auto checking = m_n.runtimes->ensureRuntimesInline(
        [this, self](const OrvaneRuntimeBootstrapState& state) {
            if (!self || !isShown())
                return;
            // Kept because keepRuntimeFailure() builds its advice from the last state reported
            // here.
            m_runtimeState = state;
            // The runtimes fill the first fifth of the bar: an overall progress of 0.5 shows as
            // 0.1.
            setProgress(0.2 * state.overallProgress);
            m_statusDetail = state.detail.value_or(QStringLiteral("Preparing preview runtimes…"));
            notify();
        },
        typeId);
    co_return co_await checking;
}

// True means that the setup step stays on screen with advice and the flow ends without clean-up.
// False, when no state was reported or there is no advice for it, sends the caller down its cancel
// path.
bool CreateProjectViewState::keepRuntimeFailure()
{
    if (!isShown() || !m_runtimeState)
        return false;
    m_runtimeFailure = RuntimeFailureAdvice::forState(*m_runtimeState);
    if (!m_runtimeFailure)
        return false;
    m_statusDetail = m_runtimeFailure->headline;
    m_cancelToken.reset();
    notify();
    return true;
}

QCoro::Task<void> CreateProjectViewState::retryAfterRuntimeFailure()
{
    if (!m_runtimeFailure)
        co_return;
    // The whole flow runs again. In a fresh start the runtimes come before createProject(), so
    // starting over doesn't create a second document.
    if (m_resume) {
        auto resuming = resumeSetupFlow();
        co_await resuming;
        co_return;
    }
    auto creating = startCreateFlow();
    co_await creating;
}

QCoro::Task<void> CreateProjectViewState::startCreateFlow()
{
    // The same guard also runs the resume flow. The body is passed as a callable, so its coroutine
    // isn't created until the guard calls it.
    auto running = m_actionGuard.run([this] { return createFlowBody(); });
    co_await running;
}

QCoro::Task<void> CreateProjectViewState::createFlowBody()
{
    const QPointer<CreateProjectViewState> self(this);
    // The local copy keeps the token alive for this flow. The clean-up resets m_cancelToken, and
    // checkCancelled() must still work after that.
    auto token = std::make_shared<CreateProjectFlowCancelToken>();
    m_cancelToken = token;
    m_pendingProject.reset();
    m_cancelling = false;
    m_cancelCleanupDone = false;
    enterSetup(m_selectedTypeId, QStringLiteral("Creating project…"));
    // Copied so that the flow keeps one type through all its waits, whatever happens to the
    // selection.
    const QString typeId = m_selectedTypeId;
    std::optional<ProjectModel> document;
    bool wasCancelled = false;
    try {
        if (m_phase == CreateProjectPhase::runtime) {
            auto checking = runtimeCheck(typeId);
            const bool ready = co_await checking;
            if (!self)
                co_return;
            token->checkCancelled();
            // Stopping is tested before the failure is kept, so a cancel by the user isn't
            // presented as a runtime failure.
            if (!ready && !flowStopping() && keepRuntimeFailure())
                co_return;
            if (!ready || flowStopping()) {
                // No document exists yet at this point, so none is passed to the clean-up.
                auto cancelled = handleProvisioningCancelled(std::nullopt);
                co_await cancelled;
                co_return;
            }
        }
        if (flowStopping())
            co_return;
        enterProjectPhase(QStringLiteral("Creating project…"));
        auto creating = m_n.projects->createProject(DartPackageNameHelper::fromProjectName(m_name), m_description.trimmed(), typeId);
        document = co_await creating;
        if (!self)
            co_return;
        token->checkCancelled();
        if (!document || flowStopping()) {
            // If the clean-up is done, it has already put the screen back to the details and no
            // failure message is due.
            if (!m_cancelCleanupDone && isShown()) {
                m_step = CreateProjectStep::basics;
                m_cancelToken.reset();
                notify();
                snack(QStringLiteral("Could not create project."));
            }
            co_return;
        }
        // Stored before provisioning starts, so that cancelProvisioning() can find the document it
        // has to abort.
        m_pendingProject = document;
        m_n.cloudSync->beginProvisioningCloudInit(document->uid);
        auto provisioning = m_n.projects->provision(
            *document, token,
            provisionProgress(),
            m_iconPath, provisionOptions());
        const CreateProjectProvisionResult result = co_await provisioning;
        if (!self)
            co_return;
        token->checkCancelled();
        if (flowStopping())
            co_return;
        if (!result.root) {
            // The empty callback means that this clean-up reports no progress. The details come
            // back only after it has finished.
            auto aborting = m_n.projects->abortProvisioning(*document, {}, token);
            co_await aborting;
            if (!self || !isShown())
                co_return;
            m_step = CreateProjectStep::basics;
            m_pendingProject.reset();
            m_cancelToken.reset();
            notify();
            // The user learns which step failed; the fixed first sentence stays.
            QString text = QStringLiteral("Could not set up the project.");
            // With a failed step "A" and an error "B" the user reads "Could not set up the
            // project. A failed: B". Passing both values in one arg() call keeps a "%2" inside the
            // step's name from being replaced.
            if (!result.failedStep.isEmpty())
                text += QStringLiteral(" %1 failed: %2").arg(result.failedStep, result.error);
            snack(text);
            co_return;
        }
        auto finishing = afterProvisioned(*document, *result.root);
        co_await finishing;
    } catch (const CreateProjectFlowCancelledException&) {
        // Only noted here, because co_await isn't allowed inside a catch handler; the clean-up is
        // awaited below.
        wasCancelled = true;
    } catch (const RuntimeInstallCancelledException&) {
        wasCancelled = true;
    }
    if (wasCancelled && self) {
        // The document is empty if the cancel came before it was created. ensureCancelCleanup()
        // then falls back on the members.
        auto cancelled = handleProvisioningCancelled(document);
        co_await cancelled;
    }
}

// Both flows end up here with a provisioned folder. The project and its path must be stored first,
// since the Firebase step, pushInitToCloud() and openEditor() read them from the members.
QCoro::Task<void> CreateProjectViewState::afterProvisioned(ProjectModel project, QString root)
{
    m_createdProject = project;
    m_pendingProject.reset();
    m_cancelToken.reset();
    m_diskPath = root;
    m_progress = 1;
    m_statusDetail = QStringLiteral("Project ready");
    // The flow ends here for these types. onFirebasePanelDone() later carries on with the same two
    // steps, the share and then the editor.
    if (ProjectType::fromId(project.typeId).requiresFirebase) {
        m_step = CreateProjectStep::firebase;
        notify();
        co_return;
    }
    notify();
    const QPointer<CreateProjectViewState> self(this);
    auto pushing = pushInitToCloud();
    co_await pushing;
    if (!self)
        co_return;
    auto opening = openEditor();
    co_await opening;
}

QCoro::Task<void> CreateProjectViewState::resumeSetupFlow()
{
    // A resume brings its own project. In a fresh start, finishSetupFirst() comes here with the
    // project created earlier.
    std::optional<ProjectModel> project = m_resume ? std::optional(m_resume->project) : m_createdProject;
    if (!project)
        co_return;
    auto running = m_actionGuard.run([this, project] { return resumeFlowBody(*project); });
    co_await running;
}

// Like createFlowBody() but for a project that already exists: no document is created, and a
// cancel or a failure doesn't abort the project.
QCoro::Task<void> CreateProjectViewState::resumeFlowBody(ProjectModel project)
{
    const QPointer<CreateProjectViewState> self(this);
    auto token = std::make_shared<CreateProjectFlowCancelToken>();
    m_cancelToken = token;
    if (!m_n.cloudSync->wasEverSynced(project.uid))
        m_n.cloudSync->beginProvisioningCloudInit(project.uid);
    m_pendingProject = project;
    m_createdProject = project;
    m_cancelling = false;
    m_cancelCleanupDone = false;
    enterSetup(project.typeId, QStringLiteral("Finishing project setup…"));
    // Does nothing when the flow was started from a fresh creation, where m_resume is empty.
    const auto leaveWhenResumed = [this] {
        if (m_resume && isShown())
            leave();
    };
    try {
        if (m_phase == CreateProjectPhase::runtime) {
            auto checking = runtimeCheck(project.typeId);
            const bool ready = co_await checking;
            if (!self)
                co_return;
            token->checkCancelled();
            if (!ready && !flowStopping() && keepRuntimeFailure())
                co_return;
            if (!ready || flowStopping()) {
                leaveWhenResumed();
                co_return;
            }
        }
        if (flowStopping())
            co_return;
        enterProjectPhase(QStringLiteral("Finishing project setup…"));
        auto provisioning = m_n.projects->provision(
            project, token,
            provisionProgress(),
            m_iconPath, provisionOptions());
        const CreateProjectProvisionResult result = co_await provisioning;
        if (!self)
            co_return;
        token->checkCancelled();
        if (!isShown())
            co_return;
        if (!result.root) {
            m_pendingProject.reset();
            m_cancelToken.reset();
            // The message must come before leave(), because snack() is silent once the screen has
            // been left.
            snack(QStringLiteral("Could not finish project setup."));
            leave();
            co_return;
        }
        auto finishing = afterProvisioned(project, *result.root);
        co_await finishing;
    } catch (const CreateProjectFlowCancelledException&) {
        // Nothing has to be awaited here, so this can be done directly in the handler, unlike in
        // createFlowBody().
        if (self)
            leaveWhenResumed();
    } catch (const RuntimeInstallCancelledException&) {
        if (self)
            leaveWhenResumed();
    }
}

void CreateProjectViewState::cancelProvisioning()
{
    if (m_cancelling || m_cancelCleanupDone || m_step != CreateProjectStep::provisioning)
        return;
    // The project is complete by now, so stopping only leaves the screen and starts no clean-up.
    if (m_phase == CreateProjectPhase::opening) {
        leave();
        return;
    }
    // The project existed before this screen was opened, so it is kept: the running work is told
    // to stop and the screen is left.
    if (m_resume) {
        if (m_cancelToken)
            m_cancelToken->cancel();
        m_n.runtimes->cancelActiveInstall();
        if (isShown())
            leave();
        return;
    }
    m_cancelling = true;
    m_phase = CreateProjectPhase::cancelling;
    m_statusDetail = QStringLiteral("Stopping setup…");
    m_progress = 0;
    notify();
    // The token is cancelled before the clean-up starts, so the provisioner is already told to
    // stop when the abort begins. The flow then usually arrives at ensureCancelCleanup() as well,
    // which runs the work only once.
    if (m_cancelToken)
        m_cancelToken->cancel();
    m_n.runtimes->cancelActiveInstall();
    // The created project is the fallback for a cancel after provisioning, when m_pendingProject
    // has already been cleared.
    GuardedScope::start(ensureCancelCleanup(m_pendingProject ? m_pendingProject : m_createdProject));
}

void CreateProjectViewState::cancelOpeningEditor()
{
    if (isShown())
        leave();
}

QCoro::Task<void> CreateProjectViewState::handleProvisioningCancelled(std::optional<ProjectModel> project)
{
    auto cleaning = ensureCancelCleanup(project);
    co_await cleaning;
}

// Can be reached twice for one cancel, from cancelProvisioning() and from the flow that was
// stopped. The first call does the work, a second one waits for it to finish, and later ones
// return at once.
QCoro::Task<void> CreateProjectViewState::ensureCancelCleanup(std::optional<ProjectModel> project)
{
    const QPointer<CreateProjectViewState> self(this);
    if (m_cancelCleanupDone)
        co_return;
    if (m_cleanupRunning) {
        auto finished = qCoro(this, &CreateProjectViewState::cleanupFinished);
        co_await finished;
        co_return;
    }
    m_cleanupRunning = true;
    auto running = runCancelCleanup(project ? project : m_pendingProject ? m_pendingProject : m_createdProject);
    co_await running;
    if (!self)
        co_return;
    // Cleared before the signal, so that those who were waiting find the clean-up finished when
    // they continue.
    m_cleanupRunning = false;
    Q_EMIT cleanupFinished();
}

QCoro::Task<void> CreateProjectViewState::runCancelCleanup(std::optional<ProjectModel> project)
{
    const QPointer<CreateProjectViewState> self(this);
    if (!isShown())
        co_return;
    m_cancelling = true;
    m_phase = CreateProjectPhase::cancelling;
    m_statusDetail = QStringLiteral("Stopping setup…");
    notify();
    if (project) {
        // Ended before the abort, so the project no longer counts as being provisioned while its
        // parts are removed.
        m_n.cloudSync->endProvisioningCloudInit(project->uid);
        auto aborting = m_n.projects->abortProvisioning(
            *project,
            [this, self](const QString& text) {
                if (!self || !isShown())
                    return;
                m_statusDetail = text;
                notify();
            },
            m_cancelToken);
        // The folder and document are dealt with before the details are shown again, so the user
        // can't start a new attempt in the middle of the removal.
        co_await aborting;
        if (!self)
            co_return;
    }
    m_cancelCleanupDone = true;
    if (!isShown())
        co_return;
    // Everything that belongs to the attempt is cleared, but the name, description, type and icon
    // stay for another try. m_cancelCleanupDone also stays set, for a flow that has yet to wake
    // up.
    m_step = CreateProjectStep::basics;
    m_phase = CreateProjectPhase::runtime;
    m_pendingProject.reset();
    m_createdProject.reset();
    m_diskPath.reset();
    m_cancelToken.reset();
    m_statusDetail.reset();
    m_runtimeState.reset();
    m_runtimeFailure.reset();
    m_cancelling = false;
    m_progress = 0;
    notify();
}

void CreateProjectViewState::continueToFirebase()
{
    if (m_createdProject && m_diskPath) {
        m_step = CreateProjectStep::firebase;
        notify();
    }
}

QCoro::Task<void> CreateProjectViewState::stopFirebaseAndGoBack()
{
    const QPointer<CreateProjectViewState> self(this);
    auto cancelling = m_n.firebase->cancelFirebaseLogin();
    co_await cancelling;
    if (!self || !isShown())
        co_return;
    // A resume has no finished setup step to go back to, so it leaves the screen.
    if (m_resume) {
        leave();
        co_return;
    }
    m_step = CreateProjectStep::provisioning;
    m_phase = CreateProjectPhase::project;
    // Full progress is what makes showsContinueToFirebase() true, so the user can return to
    // Firebase from here.
    m_progress = 1;
    m_statusDetail = QStringLiteral("Project ready");
    m_cancelling = false;
    notify();
}

QCoro::Task<void> CreateProjectViewState::finishSetupFirst()
{
    // The step is switched first because cancelProvisioning() acts only on the provisioning step.
    m_step = CreateProjectStep::provisioning;
    m_phase = CreateProjectPhase::project;
    m_statusDetail = QStringLiteral("Finishing project setup…");
    notify();
    auto resuming = resumeSetupFlow();
    co_await resuming;
}

QCoro::Task<void> CreateProjectViewState::onFirebasePanelDone()
{
    if (!m_createdProject)
        co_return;
    const QPointer<CreateProjectViewState> self(this);
    // A closed panel doesn't prove a connection, so the neighbour is asked. Without one the step
    // stays open and the user can try again.
    auto asking = m_n.firebase->isFirebaseConnected(m_createdProject->uid, m_diskPath.value_or(QString()));
    const bool connected = co_await asking;
    if (!self || !isShown())
        co_return;
    if (!connected) {
        snack(QStringLiteral("Firebase setup was not completed."));
        co_return;
    }
    auto pushing = pushInitToCloud();
    co_await pushing;
    if (!self || !isShown())
        co_return;
    auto opening = openEditor();
    co_await opening;
}

QCoro::Task<void> CreateProjectViewState::pushInitToCloud()
{
    if (!m_diskPath || m_diskPath->isEmpty() || !m_createdProject)
        co_return;
    // Copied before the first wait, because the members may change or be gone when the share
    // returns.
    const QString folder = *m_diskPath;
    const QString projectId = m_createdProject->uid;
    // The share outlives the screen; only copies of the neighbours are used.
    const Neighbours n = m_n;
    if (isShown()) {
        m_phase = CreateProjectPhase::opening;
        resetAndAdvance(0.82);
        m_statusDetail = QStringLiteral("Saving the first version…");
        notify();
    }
    // Must come before the share, or it would remove the git data the share works with.
    n.sourceControl->deleteProjectGitDir(folder);
    auto sharing = n.sourceControl->shareFirstVersion(projectId, folder);
    const std::optional<QString> failure = co_await sharing;
    // A failed share doesn't stop the flow: the user gets a notice and the caller still goes on to
    // the editor.
    if (failure) {
        print(QStringLiteral("CreateProjectView: first share failed — ") + *failure);
        // The project stays; the user may try the share again.
        std::function<void()> retry;
        retry = [n, projectId, folder] {
            // The values are passed as parameters instead of captures. A coroutine's parameters
            // are copied into its frame, while captures live in the lambda object, which is gone
            // once this statement ends.
            GuardedScope::start([](Neighbours neighbours, QString id, QString path) -> QCoro::Task<void> {
                auto sharingAgain = neighbours.sourceControl->shareFirstVersion(id, path);
                const std::optional<QString> failed = co_await sharingAgain;
                if (failed)
                    neighbours.screen->showNotice(QStringLiteral("The first version was not saved: ") + *failed, {});
            }(n, projectId, folder));
        };
        n.screen->showNotice(QStringLiteral("The first version was not saved: ") + *failure, retry);
    }
    // Done whether or not the share succeeded, and also when the screen has been left.
    n.cloudSync->endProvisioningCloudInit(projectId);
}

QCoro::Task<void> CreateProjectViewState::openEditor()
{
    if (!m_createdProject || !m_diskPath || !isShown())
        co_return;
    const QPointer<CreateProjectViewState> self(this);
    const QString folder = *m_diskPath;
    // The later steps work on this copy with the folder filled in; m_createdProject itself isn't
    // changed.
    const ProjectModel project = m_createdProject->copyWith({.localDiskPath = folder});
    m_step = CreateProjectStep::provisioning;
    m_phase = CreateProjectPhase::opening;
    MonotonicProgressFraction::reset();
    // Assigned directly after the reset, so the tracker starts afresh with the first warm-up
    // report.
    m_progress = 0.12;
    m_statusDetail = QStringLiteral("Verifying project files…");
    notify();
    const bool ready = m_n.editor->ensureReadyForEditor(folder, project.typeId);
    if (!isShown())
        co_return;
    if (!ready) {
        snack(QStringLiteral("Project files are not ready yet. Try opening the project from the dashboard."));
        co_return;
    }
    auto selecting = m_n.editor->selectProject(project, false);
    co_await selecting;
    if (!self || !isShown())
        co_return;
    m_n.cloudSync->markUncleanEditorSession(project.uid);
    m_statusDetail = QStringLiteral("Preparing editor…");
    notify();
    auto warming = m_n.editor->warmupForEditor(project, folder, [this, self](double fraction, const QString& detail) {
        if (!self || !isShown())
            return;
        // Maps the warm-up to 0.12..1, so a fraction of 0.5 shows as 0.56.
        setProgress(0.12 + 0.88 * fraction);
        m_statusDetail = detail;
        notify();
    });
    co_await warming;
    if (!self || !isShown())
        co_return;
    if (m_n.account->isSignedIn())
        m_n.editor->enableDiskSourceOfTruth(folder);
    m_n.sourceControl->attachGit(project.uid, folder);
    m_n.projects->upsertProjectLocally(project);
    m_n.cloudSync->endProvisioningCloudInit(project.uid);
    // Comes last, because going to the editor may end this screen and the steps above still need
    // the members.
    m_n.screen->goToEditor();
}

QCoro::Task<void> CreateProjectViewState::importExisting()
{
    if (!m_n.account->canLoadExistingProject()) {
        snack(QStringLiteral("Only admin and super admin accounts can open existing projects."));
        co_return;
    }
    const QPointer<CreateProjectViewState> self(this);
    auto picking = m_n.screen->pickProjectDirectory();
    const std::optional<QString> folder = co_await picking;
    if (!folder || !self || !isShown())
        co_return;
    QString typeId;
    // Flutter is tested first, so a folder that matches both checks is imported as a Flutter app.
    if (ProjectDiskSyncHelper::isFlutterProjectRoot(*folder))
        typeId = QStringLiteral("flutter_app");
    else if (ProjectDiskSyncHelper::isWebProjectRoot(*folder))
        typeId = QStringLiteral("web_premium");
    else {
        snack(QStringLiteral("Selected folder is not a supported project (Flutter or Web)."));
        co_return;
    }
    // An empty field is passed as no name at all, not as an empty one.
    const std::optional<QString> name =
        m_name.trimmed().isEmpty() ? std::nullopt : std::optional(DartPackageNameHelper::fromProjectName(m_name));
    auto importing = m_n.projects->importProjectFromDisk(m_description.trimmed(), *folder, name, typeId);
    const std::optional<ProjectModel> project = co_await importing;
    if (!self || !isShown())
        co_return;
    if (!project) {
        snack(QStringLiteral("Could not import project."));
        co_return;
    }
    leave();
    // Goes to the neighbour directly, since snack() is silent after leave(). The message then
    // appears in whichever window is still there.
    m_n.screen->showSnackBar(QStringLiteral("Imported \"%1\"").arg(project->name), std::nullopt);
}

QCoro::Task<void> CreateProjectViewState::pickIcon()
{
    const QPointer<CreateProjectViewState> self(this);
    auto picking = m_n.screen->pickImageFile();
    const std::optional<QString> path = co_await picking;
    // Closing the picker without a choice keeps the icon picked earlier.
    if (path && self && isShown())
        setIconPath(path);
}
