/*
 * Gathers the open project's files and name, has runExport write them under the progress panel,
 * and reports the outcome in a snack bar. Gathering runs in a fixed order: pending saves are
 * flushed first, then the folder and revision are read, and the file lists are built from those
 * two. The screen can vanish at each wait, so it is tracked by a guarded pointer and tested again
 * before the writing starts and before the snack bar is shown.
 */
#include "widgets/popup/export_active_project.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "model/project/project_type.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_workspace_helper.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <stdexcept>

namespace {

// Picks one of four exports: Flutter or web by the type id, and a fresh project or the given files
// by whether `files` is empty. Parameters are taken by value, so the coroutine owns them while it
// is suspended.
QCoro::Task<ProjectExportResult> runExport(ExportProjectDialogResult choice, QList<FileModel> files,
                                           QStringList binaryPaths, QString packageName, QString projectName,
                                           QString typeId, std::optional<QString> sourceFolder)
{
    ProjectExportResult result;
    if (ProjectType::fromId(typeId).isFlutter) {
        const auto progress = ProjectApplicationNeighbours::taskProgress();
        std::optional<ProjectExportResult> exported;
        if (files.isEmpty()) {
            auto creating =
                ProjectExportHelper::createFlutterProjectToDocuments(choice.destination, packageName, projectName, typeId, progress);
            exported = co_await creating;
        } else {
            auto exporting = ProjectExportHelper::exportProjectToDocuments(choice.destination, files, packageName, projectName,
                                                               typeId, progress);
            exported = co_await exporting;
        }
        // An absent result becomes an exception; otherwise a failed Flutter export would return a
        // default-made result that looks like success.
        if (!exported)
            throw std::runtime_error("The Flutter export failed.");
        result = *exported;
    } else if (files.isEmpty()) {
        auto creating = ProjectExportHelper::createWebProjectToDocuments(choice.destination, projectName);
        result = co_await creating;
    } else {
        auto exporting = ProjectExportHelper::exportWebProjectToDocuments(choice.destination, files, projectName);
        result = co_await exporting;
    }
    // Images and other files that are not text keep their bytes.
    if (sourceFolder)
        result.fileCount += ProjectExportHelper::copyFilesAsBytes(*sourceFolder, result.path, binaryPaths);
    // The count covers both steps: 12 files from the export and 3 reported by copyFilesAsBytes
    // return 15.
    co_return result;
}

} // namespace

// `sources` is copied into the coroutine but holds references, so the controllers must live until
// it ends. `context` is used only to make the guarded pointer.
QCoro::Task<bool> exportActiveProject(QWidget* context, ExportActiveProjectSources sources,
                                      ExportProjectDialogResult choice, QList<FileModel> files, QString projectName)
{
    // Turns null when the widget is destroyed during a wait, which a raw pointer would not show.
    const QPointer<QWidget> screen(context);
    if (!screen || !sources.account.canDeleteProject())
        co_return false;
    // Taken before the first wait, so the id and type used below stay those of the project
    // selected at the start.
    const std::optional<ProjectModel> project = sources.projects.selectedProject();
    ControllerIdeSession& session = sources.session;
    // Must come before the folder and revision are read, so that both describe the session after
    // its pending saves.
    auto flushing = session.flushPendingDiskSaves();
    co_await flushing;
    const std::optional<QString> folder = session.lastExportPath();
    const int revision = session.diskRevision();
    const QString projectId = project ? project->uid : QString();
    // No project, or one with an empty type id, is exported as a Flutter app.
    const QString typeId = project && !project->typeId.isEmpty() ? project->typeId : QStringLiteral("flutter_app");
    // `files` is moved away here; from now on `list` is the one to use. The callback supplies the
    // editor's text for a path.
    auto listing = ProjectWorkspaceHelper::filesForExport(
        std::move(files), revision, [&session](const QString& path) { return TextSnapshot::stringOf(session.editedContentForPath(path)); },
        folder, projectId);
    const QList<FileModel> list = co_await listing;
    QStringList binaryPaths;
    // Without a folder or a project id the list stays empty and no binary file is copied.
    if (folder && !projectId.isEmpty()) {
        auto binaries = ProjectWorkspaceHelper::binaryPathsForExport(revision, *folder);
        binaryPaths = co_await binaries;
    }
    // Last point at which a closed screen stops the export. Once runExport has started, closing
    // the screen only drops the message and makes the answer false.
    if (!screen)
        co_return false;

    // Content comes first and path second; both are strings, so a swap would still compile.
    QList<std::pair<QString, QString>> pairs;
    for (const FileModel& file : list)
        pairs.append({file.content, file.path});
    QString packageName = pairs.isEmpty() ? DartPackageNameHelper::fromProjectName(projectName)
                                          : FlutterProjectScaffoldHelper::packageNameFromFiles(pairs, projectName);
    if (packageName.isEmpty())
        packageName = QStringLiteral("my_app");

    // Stays empty when the export throws, which the test after the catch turns into false.
    std::optional<ProjectExportResult> result;
    try {
        IdeTaskProgressHelper::Options<ProjectExportResult> options;
        options.onSuccess = [](const ProjectExportResult&) { return QStringLiteral("Project exported"); };
        options.onError = [](const QString&) { return QStringLiteral("Export failed"); };
        // The inner lambda copies what it uses, so it does not depend on this function's locals.
        auto running = IdeTaskProgressHelper::run<ProjectExportResult>(
            [=]() { return runExport(choice, list, binaryPaths, packageName, projectName, typeId, folder); },
            QString::fromUtf8("Exporting project\u2026"), options);
        result = co_await running;
    } catch (const std::exception& error) {
        qCWarning(lcProject).noquote() << "exportActiveProject: " + ErrorText::of(error);
    }
    if (!screen || !result)
        co_return false;
    // For 42 files a full Flutter export reads "Flutter project ready (42 files) in" and the path;
    // other Flutter types start with "Project exported", the rest with "Web project ready".
    const QString lead = result->fullFlutter                        ? QStringLiteral("Flutter project ready (")
                         : ProjectType::fromId(typeId).isFlutter ? QStringLiteral("Project exported (")
                                                                   : QStringLiteral("Web project ready (");
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(screen)) {
        OrvaneSnackBar snackBar;
        // Where the project went: the folder a chosen destination resolved to.
        snackBar.content = lead + QString::number(result->fileCount) + QStringLiteral(" files) in ")
                           + QDir::toNativeSeparators(result->path);
        snackBar.duration = std::chrono::seconds(5);
        messenger->showSnackBar(snackBar);
    }
    // Also reached when no messenger was found: the files are written, only the message is
    // missing.
    co_return true;
}
