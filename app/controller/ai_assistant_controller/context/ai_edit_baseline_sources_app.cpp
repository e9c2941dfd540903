/*
 * Answers the edit baseline questions by passing them on to whichever part of the application
 * holds the text: workbench session, disk, cached commit or the assistant's files. A source that
 * is not there yields none or an empty value, never an error. The project files arrive later
 * through a setter, so each method that uses them checks the pointer first.
 */
#include "controller/ai_assistant_controller/context/ai_edit_baseline_sources_app.h"

#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/ai_baseline_workbench.h"
#include "services/git/git_diff_baseline_helper.h"
#include "services/project/project_workspace_helper.h"

std::optional<QString> ApplicationEditBaselineSources::projectRoot()
{
    // The workbench is looked up on each call and not kept, so a session that comes or goes
    // between two calls is noticed.
    AiBaselineWorkbench* workbench = AiBaselineWorkbench::application();
    return workbench ? workbench->projectRoot() : std::nullopt;
}

FileBaselines ApplicationEditBaselineSources::reviewBaselines()
{
    AiBaselineWorkbench* workbench = AiBaselineWorkbench::application();
    return workbench ? workbench->reviewBaselines() : FileBaselines();
}

std::optional<QString> ApplicationEditBaselineSources::syncedCleanContent(const QString& path)
{
    AiBaselineWorkbench* workbench = AiBaselineWorkbench::application();
    return workbench ? workbench->syncedCleanContent(path) : std::nullopt;
}

std::optional<QString> ApplicationEditBaselineSources::diskText(const QString& root, const QString& path)
{
    return ProjectWorkspaceHelper::readFileSync(root, path);
}

std::optional<QString> ApplicationEditBaselineSources::gitHeadText(const QString& root, const QString& path)
{
    return appContainer().read(gitDiffBaselines).headContent(root, path);
}

QString ApplicationEditBaselineSources::contentForPath(const QString& path)
{
    return m_files ? m_files->contentForPath(path) : QString();
}

QStringList ApplicationEditBaselineSources::projectFilePaths()
{
    QStringList paths;
    // The paths keep the order of the file list; before the files are set the result is an empty
    // list.
    if (m_files)
        for (const FileModel& file : m_files->files())
            paths.append(file.path);
    return paths;
}

QCoro::Task<void> ApplicationEditBaselineSources::persistUserMessageFileBaselines(QString messageId,
                                                                                  FileBaselines baselines)
{
    // Without project files the baselines are dropped and the task simply completes.
    if (!m_files)
        co_return;
    auto persisting = m_files->persistUserMessageFileBaselines(std::move(baselines), std::move(messageId));
    co_await persisting;
}
