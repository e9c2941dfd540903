// Opening an existing project for the editor, from a dashboard card or from the support desk.
#include "services/project/project_editor_open_helper.h"

#include "infra/crash/guarded_scope.h"
#include "infra/logging/start_trace.h"
#include "services/project/project_disk_sync_helper.h"

#include <QFileInfo>

namespace {

// No path, blank text and a path to a plain file all answer false. The path is tested trimmed, so
// a caller has to trim it as well before using it.
bool isExistingFolder(const std::optional<QString>& path)
{
    return path && !path->trimmed().isEmpty() && QFileInfo(path->trimmed()).isDir();
}

// What one open keeps between its steps.
struct OpenRun {
    QString uid;
    // Set when the project goes back to its unfinished setup; the outcome then carries these
    // arguments and opened stays false.
    std::optional<CreateProjectResumeArgs> resume;
    std::optional<QString> message;
    bool stopped = false;
    bool cancelled = false;
};

// Source control attaches beside the open: the editor's own source control
// steps wait for this attach (they share it), the editor does not.
QCoro::Task<void> attachSourceControl(std::shared_ptr<ProjectOpenSourceControl> sourceControl, QString projectId,
                                      std::optional<QString> folder)
{
    auto attaching = sourceControl->attachGit(projectId, folder);
    co_await attaching;
    // Runs only after the attach has completed; an exception from the attach skips it.
    sourceControl->fetchRemotesInBackground();
}

// The warm-up runs on after the editor shows; what it starts after its reads
// (the codebase index, the language services) still waits for them.
QCoro::Task<void> warmUpBehindEditor(std::shared_ptr<ProjectOpenPreparation> preparation, int diskRevision,
                                     ProjectModel project, QString root)
{
    // Progress goes to an empty callback, because this task is not awaited by the open and may
    // outlast its progress display.
    auto warming = preparation->warmupForEditor(diskRevision, [](double, const QString&) {}, project, root);
    co_await warming;
    StartTrace::mark("open-warmed");
}

} // namespace

ProjectEditorOpenOutcome ProjectEditorOpenOutcome::refused()
{
    return {false, std::nullopt, ProjectEditorOpenHelper::refusedMessage};
}

QCoro::Task<ProjectEditorOpenOutcome> ProjectEditorOpenHelper::openExistingProject(Neighbours neighbours,
                                                                                  QPointer<QObject> context,
                                                                                  ProjectModel project)
{
    auto opening = open(std::move(neighbours), context, std::move(project), ProjectEditorOpenEntry::supportDesk);
    co_return co_await opening;
}

QCoro::Task<ProjectEditorOpenOutcome> ProjectEditorOpenHelper::open(Neighbours neighbours, QPointer<QObject> context,
                                                                   ProjectModel project, ProjectEditorOpenEntry entry)
{
    const Neighbours n = std::move(neighbours);
    const bool support = entry == ProjectEditorOpenEntry::supportDesk;
    // Shared, because the task below captures by value: its results reach the code after the run
    // only through this object.
    auto run = std::make_shared<OpenRun>();
    run->uid = n.member->memberUid();
    const std::optional<UserRole> role = n.member->userRole();
    // A dev counts only at the support desk. From the dashboard a dev gets false for both flags,
    // while an admin gets true here and false for canOpenAsSupport.
    const bool mayLoadExisting = role && (*role == UserRole::admin || *role == UserRole::superAdmin);
    const bool canOpenAsSupport =
        support && role && (*role == UserRole::dev || *role == UserRole::admin || *role == UserRole::superAdmin);
    if (!projectRoleCanOpenProjectEditor(mayLoadExisting, run->uid, project, canOpenAsSupport))
        co_return ProjectEditorOpenOutcome::refused();
    // The document's folder is the owner's, on the owner's computer: anyone
    // else works in a folder of their own (found or made below), never in a
    // folder of that name that happens to exist here.
    if (!project.isOwner(run->uid))
        project.localDiskPath.reset();

    // The project is copied after its path was cleared for a non-owner, so no step sees the
    // owner's folder. The captures live in the closure, not in the coroutine's frame, so the
    // closure must outlive the run; awaiting the run in this function ensures that.
    const auto task = [n, context, project, run, support]() -> QCoro::Task<void> {
        StartTrace::mark("open-begin");
        n.progress->report(QStringLiteral("Checking preview tools…"), 0.02);
        auto checking = n.preparation->ensureToolchain(context, project.typeId);
        const bool ready = co_await checking;
        // The context is a QPointer and turns null when its object is destroyed during a wait, so
        // it is tested again after the await.
        if (!ready || !context) {
            run->stopped = true;
            co_return;
        }
        n.progress->report(QStringLiteral("Checking setup…"), 0.05);
        auto resolving = n.selection->resolveResume(run->uid, project);
        const CreateProjectResumeDecision decision = co_await resolving;
        // Tested before the resume arguments: a decision with a message ends the open even if it
        // carries both.
        if (decision.message) {
            // A folder that is not ours to set up again: say so, open nothing.
            run->message = decision.message;
            run->stopped = true;
            co_return;
        }
        run->resume = decision.resume;
        // A resume only selects the project. It leaves before the unclean-session mark, the
        // workspace, source control and the warm-up.
        if (run->resume) {
            n.progress->report(QStringLiteral("Preparing session…"), 0.5);
            auto selecting = n.selection->selectProject(project, support);
            co_await selecting;
            co_return;
        }
        n.progress->report(QStringLiteral("Preparing session…"), 0.1);
        auto selecting = n.selection->selectProject(project, support);
        co_await selecting;
        n.selection->markUncleanEditorSession(project.uid);
        // Without a uid the workspace, skills and warm-up steps are skipped, but nothing is marked
        // as stopped, so the open can still succeed.
        if (run->uid.isEmpty())
            co_return;

        n.progress->report(QStringLiteral("Loading workspace…"), 0.18);
        auto workspace = n.workspace->ensureLocalWorkspace(run->uid, project, !support);
        const std::optional<QString> folder = co_await workspace;
        if (folder)
            n.workspace->enableDiskSourceOfTruth(*folder);
        // Only the support desk gives up here. A dashboard open whose screen has closed still runs
        // its remaining steps and is answered as not opened after the run.
        if (support && !context) {
            run->cancelled = true;
            co_return;
        }
        StartTrace::mark("open-workspace");
        GuardedScope::start(attachSourceControl(n.sourceControl, project.uid, folder));

        n.progress->report(QStringLiteral("Loading Orvane skills…"), 0.62);
        if (n.preparation->skillsEnabled(project.uid)) {
            const auto report = [progress = n.progress](double f, const QString& detail) {
                // Maps a step's 0 to 1 onto 0.62 to 0.72 of the whole bar: 0.1 shows as 0.63 and
                // 1.0 as 0.72.
                progress->report(detail, 0.62 + 0.1 * f);
            };
            report(0.1, QStringLiteral("Loading Orvane skills…"));
            auto waiting = n.preparation->waitForSkills(project.uid, project.typeId);
            const bool loaded = co_await waiting;
            // Skills that did not load change only the text; the open goes on.
            report(1.0, loaded ? QStringLiteral("Orvane skills ready") : QStringLiteral("Opening editor…"));
        }

        std::optional<QString> root = n.workspace->sessionFolder();
        if (!root) {
            if (isExistingFolder(project.localDiskPath)) {
                const QString path = project.localDiskPath->trimmed();
                // A folder that is no supported root, and has none directly below it, is used as
                // it stands. The managed path below is taken only when a supported root is found.
                root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(path).value_or(path);
            } else {
                auto managing = n.workspace->resolveManagedProjectPath(project.localDiskPath, project.uid);
                const std::optional<QString> managed = co_await managing;
                if (managed)
                    if (const auto supported = ProjectDiskSyncHelper::resolveSupportedProjectRoot(*managed))
                        root = supported;
                // Asked a second time, since the session may have gained a folder while the lookup
                // was awaited.
                if (!root)
                    root = n.workspace->sessionFolder();
            }
        }
        if (root)
            GuardedScope::start(warmUpBehindEditor(n.preparation, n.workspace->diskRevision(), project, *root));
        StartTrace::mark("open-ready");
    };

    auto running = n.progress->run(QStringLiteral("Opening project…"), QStringLiteral("Checking setup…"), task);
    co_await running;

    // Comes before the resume test, so a closed screen never yields resume arguments.
    if (!context || run->stopped || run->cancelled)
        co_return ProjectEditorOpenOutcome{false, std::nullopt, run->message};
    if (run->resume)
        co_return ProjectEditorOpenOutcome{false, run->resume, std::nullopt};
    // For a non-owner the path was cleared above, so the restore always runs.
    if (!isExistingFolder(project.localDiskPath)) {
        auto restoring = n.workspace->restoreProjectPathIfExists(project.localDiskPath, project.uid);
        co_await restoring;
    }
    if (!context)
        co_return ProjectEditorOpenOutcome::notOpened();
    co_return ProjectEditorOpenOutcome::openedOutcome();
}
