// Turns a freshly created project document into a working project folder.
#include "services/project/create_project_flow_helper.h"

#include "infra/error/error_text.h"
#include "model/project/project_type.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/project/project_brand_identity_helper.h"
#include "services/project/project_cloud_template_helper.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_local_template_helper.h"
#include "services/project/project_native_identity_helper.h"
#include "services/project/project_open_warmup_helper.h"
#include "services/project/scaffold/flutter_project_template_helper.h"
#include "services/project/scaffold/scaffold_files.h"
#include "services/runtime/bundled_nextjs_helper.h"
#include "infra/logging/log_categories.h"

#include <QCoro/QCoroSignal>

#include <QDebug>
#include <QFileInfo>

namespace {

// Logs at warning level; noquote keeps Qt from putting quotation marks around the line and
// escaping characters in it.
void print(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

// Marks the token's run for as long as the pipeline's frame lives.
struct RunMark {
    // The mark's own share of the token keeps it alive until endRun has been called, even when the
    // caller has dropped its pointer.
    std::shared_ptr<CreateProjectFlowCancelToken> token;
    // Needs a token that is not null. The destructor is the counterpart and also runs when the
    // pipeline ends by an exception or an early co_return.
    explicit RunMark(std::shared_ptr<CreateProjectFlowCancelToken> t) : token(std::move(t)) { token->beginRun(); }
    ~RunMark() { token->endRun(); }
    // A copy would call endRun a second time for a single beginRun and report the pipeline as
    // stopped too early.
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;
};

// A step's name for the user: its progress text without the ellipsis.
QString stepName(const QString& detail)
{
    // "Applying project name…" becomes "Applying project name". The ellipsis is the single
    // character U+2026, so one character is cut; a text without it, such as "Project ready", stays
    // whole.
    QString name = detail;
    if (name.endsWith(QChar(0x2026)))
        name.chop(1);
    return name;
}

} // namespace

// Setting the token interrupts nothing by itself; a run ends only where this test is reached.
void CreateProjectFlowCancelToken::checkCancelled() const
{
    if (m_cancelled)
        throw CreateProjectFlowCancelledException();
}

// The signal goes out when the last run ends: with two runs the first call goes from 2 to 1 in
// silence, the second from 1 to 0 emits. The test for a positive count keeps a surplus call from
// making it negative.
void CreateProjectFlowCancelToken::endRun()
{
    if (m_running > 0 && --m_running == 0)
        Q_EMIT stopped();
}

// Returns without suspending when nothing runs. The token has to outlive the wait, which
// abortProvisioning ensures by holding a shared pointer in its own frame.
QCoro::Task<void> CreateProjectFlowCancelToken::waitUntilStopped()
{
    // A loop and not a single test, because another run may have begun under the token by the time
    // this coroutine resumes.
    while (m_running > 0) {
        auto stopping = qCoro(this, &CreateProjectFlowCancelToken::stopped);
        co_await stopping;
    }
}

// The markers are paths relative to the root. One that is missing, or is a folder and not a file,
// fails the check; a type without markers passes.
bool CreateProjectFlowHelper::hasRequiredMarkers(const QString& root, const QString& typeId)
{
    for (const QString& marker : ProjectCloudTemplateHelper::requiredMarkerPathsForType(typeId))
        if (!QFileInfo(root + QLatin1Char('/') + marker).isFile())
            return false;
    return true;
}

// The answer does not depend on the id, and provisionNewProject does not ask for it. Whether a
// layout worked shows there in the scaffold's result and the marker check.
bool CreateProjectFlowHelper::canProvision(const QString& typeId)
{
    (void)typeId;
    return true;
}

// Parameters are taken by value because the coroutine's frame has to own them across each
// suspension. The neighbours currentProject and projects are used without a null test and must be
// set; member and localStore may be null. Success carries a root and two empty texts, failure no
// root and an error, and a cancel leaves as an exception.
QCoro::Task<CreateProjectProvisionResult> CreateProjectFlowHelper::provisionNewProject(
    Neighbours n, ProjectModel project, std::shared_ptr<CreateProjectFlowCancelToken> token, Progress onProgress,
    std::optional<QString> iconPath, CreateProjectProvisionOptions options)
{
    const QString uid = n.member ? n.member->memberUid() : QString();
    // Ends before the run is counted and before a step is reported, so failedStep is empty here.
    if (uid.isEmpty())
        co_return CreateProjectProvisionResult{std::nullopt, QString(), QStringLiteral("No signed-in user")};
    // With a token of its own, the code below can test for cancelling without asking whether there
    // is one.
    if (!token)
        token = std::make_shared<CreateProjectFlowCancelToken>();
    // Stands before the first co_await, so an abort that starts during a later suspension finds
    // the run counted. Locals declared below are destroyed before the mark, so the run counts as
    // ended only after they are gone.
    const RunMark mark(token);

    const bool flutter = ProjectType::fromId(project.typeId).isFlutter;
    // Written by report and read by failed, so an error is given the name of the step reported
    // last.
    QString step;
    const auto checkpoint = [&] { token->checkCancelled(); };
    const auto report = [&](double fraction, const QString& detail) {
        // Tested before the step is changed, so a cancelled run neither reports nor records the
        // next step.
        token->checkCancelled();
        step = detail;
        if (onProgress)
            onProgress(fraction, detail);
    };
    const auto failed = [&](const QString& error) {
        return CreateProjectProvisionResult{std::nullopt, stepName(step), error};
    };

    try {
        report(0.02, QStringLiteral("Creating workspace…"));
        auto making = ProjectExportHelper::ensureEmptyProjectDirectory(project.uid);
        co_await making;
        checkpoint();

        // Stays empty until a folder has passed its checks; an empty root is what sends the run to
        // the scaffold below.
        std::optional<QString> root;
        if (const std::optional<QString> staged = ProjectLocalTemplateHelper::resolveStagedTemplateRoot(project.typeId)) {
            report(0.08, QStringLiteral("Copying project template…"));
            auto destinationTask = ProjectExportHelper::computeProjectPath(project.uid);
            const QString destination = co_await destinationTask;
            // The copy receives the token test as a callback, so it can notice a cancel before the
            // checkpoint that follows it.
            auto copying = ProjectLocalTemplateHelper::copyStagedTemplateTo(
                *staged, destination, project.typeId, [token] { token->checkCancelled(); },
                [&](double fraction, const QString& detail) {
                    // Maps the copy's own 0 to 1 onto 0.08 to 0.70, so half a copy shows as 0.08 +
                    // 0.62 * 0.5 = 0.39. Going through report also makes the copy's text the
                    // current step.
                    report(0.08 + 0.62 * fraction, detail.isEmpty() ? QStringLiteral("Copying template…") : detail);
                });
            const bool copied = co_await copying;
            checkpoint();
            const QString candidate = ProjectDiskSyncHelper::resolveSupportedProjectRoot(destination).value_or(destination);
            // A finished copy alone is not enough: the folder must also be a supported project
            // with its markers. If one condition fails, that is no error; root stays empty and the
            // scaffold takes over, so the fraction may go back from 0.70 to 0.12.
            if (copied && QFileInfo(candidate).isDir() && ProjectDiskSyncHelper::isSupportedProjectRoot(candidate) &&
                hasRequiredMarkers(candidate, project.typeId))
                root = candidate;
        }

        const QString bundleId = options.bundleId.trimmed();
        if (!root) {
            report(0.12, flutter ? QStringLiteral("Setting up Flutter project…") : QStringLiteral("Setting up web project…"));
            // Clears the managed folder before scaffolding, so that what a rejected template copy
            // left does not mix with the new files.
            auto clearing = ProjectExportHelper::deleteManagedLocalProject(project.localDiskPath, project.uid);
            co_await clearing;
            // A bundle id takes precedence over the project's name. The import repair below
            // derives its name by the same call, so the two agree.
            const QString packageName = !bundleId.isEmpty()
                                            ? ProjectNativeIdentityHelper::packageNameFromBundleId(bundleId)
                                            : DartPackageNameHelper::fromProjectName(project.name);
            auto scaffolding = n.currentProject->scaffoldNewProject(project.description, packageName, project.uid,
                                                                    project.name, project.typeId);
            const auto [scaffolded, failure] = co_await scaffolding;
            checkpoint();
            // No root means failure. An empty failure text is replaced by a general one, so the
            // result does not carry an empty error.
            if (!scaffolded)
                co_return failed(failure.isEmpty() ? QStringLiteral("Could not create the local project.") : failure);
            if (!hasRequiredMarkers(*scaffolded, project.typeId))
                co_return failed(QStringLiteral("The project files are incomplete."));
            root = scaffolded;
        }

        report(0.78, QStringLiteral("Applying project name…"));
        auto personalizing = ProjectExportHelper::personalizeSeededProject(project.name, *root, project.typeId);
        co_await personalizing;
        checkpoint();
        if (!bundleId.isEmpty()) {
            auto repairing = ProjectExportHelper::repairTemplatePackageImports(
                ProjectNativeIdentityHelper::packageNameFromBundleId(bundleId), *root, project.typeId);
            co_await repairing;
        }
        if (flutter) {
            const QString pubspec = *root + QStringLiteral("/pubspec.yaml");
            std::optional<QString> named;
            // Read after the name and import steps, so the remote files get the package name that
            // now stands in the pubspec. Without a pubspec or a name in it, the name derived from
            // the project's name is used.
            if (QFileInfo::exists(pubspec))
                named = ProjectExportHelper::packageNameFromPubspecContent(ScaffoldFiles::readText(pubspec));
            auto overwriting = FlutterProjectTemplateHelper::overwriteCanonicalRemoteFiles(
                named.value_or(DartPackageNameHelper::fromProjectName(project.name)), *root, project.typeId);
            co_await overwriting;
        }

        // A path of blanks counts as no icon.
        if (iconPath && !iconPath->trimmed().isEmpty()) {
            report(0.82, QStringLiteral("Applying project icon…"));
            auto applying = ProjectIconHelper::applyProjectIcon(*root, *iconPath, project.typeId);
            co_await applying;
        }

        report(0.84, QStringLiteral("Applying app title & identity…"));
        auto native = ProjectNativeIdentityHelper::apply(project.name, options, *root, project.typeId);
        co_await native;
        auto brand = ProjectBrandIdentityHelper::applyFromWizard(project.name, iconPath, *root, options.websiteUrl);
        co_await brand;
        checkpoint();

        if (!flutter) {
            // The editor's language services find the project's packages from
            // its first opening: the managed runtime's copies are linked in.
            report(0.845, QStringLiteral("Linking the project's packages…"));
            BundledNextJsHelper::linkBundledPackagesIntoProject(*root, {});
            checkpoint();
        }

        report(0.85, QStringLiteral("Preparing first version…"));
        // Removes a git folder that came with the files before the project is linked, so its
        // history does not become the project's.
        GitWorkflowHelper::deleteProjectGitDir(*root);
        auto linking = n.currentProject->linkProjectFromDisk(project.description, *root, project.name, project.uid,
                                                             project.typeId, false);
        co_await linking;
        // Only the list's entry gets the new path; the local project keeps the one it was called
        // with.
        n.projects->upsertProjectLocally(project.copyWith({.localDiskPath = *root}));
        if (n.localStore)
            ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath(*n.localStore, *root, uid, project.uid);
        n.currentProject->setLastExportPath(*root, false);
        // A cancel from here on finds the project already linked and listed. abortProvisioning
        // takes both back with clearProjectIfCurrent and removeProjectLocally.
        checkpoint();

        report(0.86, QStringLiteral("Verifying project files…"));
        const bool ready = ProjectOpenReadinessHelper::ensureReadyForEditor(*root, project.typeId);
        // Tested before ready is looked at, so a cancelled run ends as cancelled and not as a
        // failed check.
        checkpoint();
        if (!ready) {
            print(QStringLiteral("CreateProjectFlowHelper: project not ready after provision (") + *root +
                  QLatin1Char(')'));
            co_return failed(QStringLiteral("The project files are not ready for the editor."));
        }

        // Holds the last test of the token: a cancel set before this point still ends the run,
        // though the work is done.
        report(1.0, QStringLiteral("Project ready"));
        co_return CreateProjectProvisionResult{root, QString(), QString()};
    } catch (const CreateProjectFlowCancelledException&) {
        // Has to stand before the handler for std::exception, the base class, which would
        // otherwise turn a cancel into an ordinary failure.
        throw;
    } catch (const std::exception& error) {
        print(QStringLiteral("CreateProjectFlowHelper.provisionNewProject: ") + stepName(step) +
              QStringLiteral(" failed — ") + ErrorText::of(error));
        co_return failed(ErrorText::of(error));
    }
}

// Undoes a cancelled or failed run: local files, cloud data, then the editor session and the list.
// It does not set the token itself, so the caller has to cancel first, or the wait lasts until the
// run ends on its own.
QCoro::Task<void> CreateProjectFlowHelper::abortProvisioning(Neighbours n, ProjectModel project,
                                                             std::function<void(const QString&)> onProgress,
                                                             std::shared_ptr<CreateProjectFlowCancelToken> token)
{
    const auto tell = [&](const QString& text) {
        if (onProgress)
            onProgress(text);
    };
    if (token) {
        auto waiting = token->waitUntilStopped();
        co_await waiting;
    }
    tell(QStringLiteral("Removing local project files…"));
    // Each removal has its own try, so a failure on disk is logged and the cloud data is still
    // deleted.
    try {
        auto removing = ProjectExportHelper::deleteManagedLocalProject(project.localDiskPath, project.uid);
        co_await removing;
    } catch (const std::exception& error) {
        print(QStringLiteral("CreateProjectFlowHelper.abortProvisioning: local cleanup failed — ") +
              ErrorText::of(error));
    }
    tell(QStringLiteral("Removing cloud project data…"));
    try {
        auto deleting = n.projects->deleteRemoteProject(project.uid);
        co_await deleting;
    } catch (const std::exception& error) {
        print(QStringLiteral("CreateProjectFlowHelper.abortProvisioning: remote cleanup failed — ") +
              ErrorText::of(error));
    }
    tell(QStringLiteral("Finishing cleanup…"));
    // Reached after failed removals too, so the project leaves the session and the list in either
    // case.
    n.currentProject->clearProjectIfCurrent(project.uid);
    n.projects->removeProjectLocally(project.uid);
}
