/*
 * Answers the explorer's file operations by passing their calls on to the editor session, the
 * app-wide controllers and the dialog functions. Project, assistant and sync calls look their
 * controller up in the app container at the time of the call, so they see the project selected at
 * that moment. Session calls are skipped once the session object is gone. The dialog methods wait
 * for the user and, when their view is gone, answer at once without opening anything.
 */
#include "widgets/project_editor_view/explorer/project_explorer_menu_app_neighbours.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "model/project/project_type.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/project_editor_view/explorer/new_file_dialog.h"
#include "widgets/project_editor_view/explorer/project_dart_cleanup_helper.h"
#include "widgets/project_editor_view/explorer/project_explorer_context_menu_widget.h"

#include <QDebug>

#include <exception>

namespace {

ControllerAiAssistant& explorerAssistant()
{
    return appContainer().read(aiAssistantController);
}

// The assistant's copy follows the disk; a failure there is printed and does
// not stop the explorer's operation, whose disk step already happened.
QCoro::Task<void> ignoringFailure(const char* step, QCoro::Task<void> task)
{
    // An exception from the task comes out at this co_await, so the await has to stay inside the
    // try. Exceptions not derived from std::exception still reach the caller. The step pointer
    // must outlive the wait; the callers here pass string literals.
    try {
        co_await task;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ProjectExplorerMenuHelper:" << step << "failed:" << error.what();
    }
}

} // namespace

// Takes a reference, so a session exists at the start, but holds it as a QPointer: once the
// session object is destroyed the pointer turns null, and the methods below do nothing or give no
// root.
AppProjectExplorerSession::AppProjectExplorerSession(ControllerIdeSession& session) : m_session(&session) {}

std::optional<QString> AppProjectExplorerSession::projectRoot()
{
    return m_session ? m_session->lastExportPath() : std::nullopt;
}

void AppProjectExplorerSession::remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix)
{
    if (m_session)
        m_session->remapTrackedPathsWithPrefix(oldPrefix, newPrefix);
}

void AppProjectExplorerSession::notifyProjectTreeChanged(const QStringList& paths)
{
    if (m_session)
        m_session->notifyProjectTreeChanged(paths);
}

void AppProjectExplorerSession::setFolderExpanded(const QString& folder)
{
    if (m_session)
        m_session->setFolderExpanded(folder);
}

void AppProjectExplorerSession::collapseAllFolders()
{
    if (m_session)
        m_session->collapseAllFolders();
}

void AppProjectExplorerSession::closeDeletedPath(const QString& path)
{
    if (m_session)
        m_session->closeDeletedPath(path);
}

// Asked anew on each call, so a lock that changes between two operations is seen.
bool AppProjectExplorerProjectState::canEditProject()
{
    return appContainer().read(projectEditorLockController).canEditProject();
}

// Gives the trimmed uid, or an empty string when no project is selected.
QString AppProjectExplorerProjectState::currentProjectId()
{
    const auto& project = appContainer().read(projectController).selectedProject();
    return project ? project->uid.trimmed() : QString();
}

// With no project selected the type lookup still runs, with an empty id.
bool AppProjectExplorerProjectState::isFlutterProject()
{
    const auto& project = appContainer().read(projectController).selectedProject();
    return ProjectType::fromId(project ? project->typeId : QString()).isFlutter;
}

// The parameters are taken by value: they live in this coroutine's frame until the awaited work
// ends, even if the caller's strings are gone by then. The wait ends normally even when the
// assistant's step failed with a std::exception.
QCoro::Task<void> AppProjectExplorerAssistantFiles::registerNewFileLocal(QString path, QString content)
{
    auto task = ignoringFailure("registerNewFileLocal", explorerAssistant().registerNewFileLocal(path, content));
    co_await task;
}

QCoro::Task<void> AppProjectExplorerAssistantFiles::renameFileLocal(QString oldPath, QString newPath)
{
    auto task = ignoringFailure("renameFileLocal", explorerAssistant().renameFileLocal(oldPath, newPath));
    co_await task;
}

QCoro::Task<void> AppProjectExplorerAssistantFiles::deleteFileLocal(QString path)
{
    auto task = ignoringFailure("deleteFileLocal", explorerAssistant().deleteFileLocal(path));
    co_await task;
}

void AppProjectExplorerAssistantFiles::addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path)
{
    appContainer().read(aiAssistantController).addExplorerTargetToPrompt(kind, path);
}

void AppProjectExplorerCloudSyncNotes::noteLocalPathChanged(const QString& path, const QString& projectId,
                                                            bool assumePendingChanges)
{
    appContainer().read(projectSyncController).noteLocalPathChanged(path, projectId, assumePendingChanges);
}

QCoro::Task<void> AppProjectExplorerDartCleanup::formatAndCleanupAllDartFiles(std::function<void()> onProjectChanged)
{
    auto task = ProjectDartCleanupHelper::formatAndCleanupAllDartFiles(m_context, std::move(onProjectChanged));
    co_await task;
}

QCoro::Task<std::optional<QString>> AppProjectExplorerDialogs::showContextMenu(QPoint globalPosition,
                                                                               QList<ProjectExplorerContextMenuItem> items)
{
    // A gone view gives the same answer as a menu closed without a choice, so callers need no case
    // of their own for it.
    if (!m_context)
        co_return std::nullopt;
    auto menu = ProjectExplorerContextMenuWidget::show(m_context, globalPosition, items);
    const std::optional<QString> chosen = co_await menu;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> AppProjectExplorerDialogs::promptForName(QString title, QString hint)
{
    if (!m_context)
        co_return std::nullopt;
    InputDialogOptions options;
    options.title = title;
    options.hint = hint;
    options.confirmLabel = QStringLiteral("OK");
    auto prompt = showOrvaneInputDialog(m_context, options);
    const std::optional<QString> name = co_await prompt;
    co_return name;
}

QCoro::Task<bool> AppProjectExplorerDialogs::confirm(ProjectExplorerConfirmation confirmation)
{
    // With no view to ask over, the answer is no, the same as a refusal.
    if (!m_context)
        co_return false;
    ConfirmDialogOptions options;
    options.title = confirmation.title;
    options.message = confirmation.message;
    options.confirmLabel = confirmation.confirmLabel;
    options.tone = confirmation.destructive ? OrvaneDialogTone::Destructive : OrvaneDialogTone::Neutral;
    auto asking = showOrvaneConfirmDialog(m_context, options);
    const bool confirmed = co_await asking;
    co_return confirmed;
}

QCoro::Task<std::optional<NewFileDialogResult>> AppProjectExplorerDialogs::showNewFileDialog(QString folder,
                                                                                          bool flutterProject,
                                                                                          QStringList takenNames)
{
    if (!m_context)
        co_return std::nullopt;
    // The leading :: picks the free function; without it the name would find this member itself,
    // and the arguments would not fit.
    auto dialog = ::showNewFileDialog(m_context, folder, flutterProject, std::move(takenNames));
    const std::optional<NewFileDialogResult> result = co_await dialog;
    co_return result;
}
