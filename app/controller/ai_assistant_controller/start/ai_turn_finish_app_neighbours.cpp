/*
 * Carries out what the end of a turn needs from the rest of the application. The workspace half
 * reads the agent runtime and the IDE, git, sync and settings controllers from the application
 * container at each call, so it holds no pointer to them between calls. Disk writes go through the
 * project files it was given, and the billing half passes its two calls to the billing piece.
 */
#include "controller/ai_assistant_controller/start/ai_turn_finish_app_neighbours.h"

#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/project/ai_parsed_file_persist.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "services/ai/agent/cursor_agent_service.h"
#include "services/project/project_legacy_layout_cleanup_helper.h"

QCoro::Task<QStringList> AppTurnFinishWorkspace::scrubProjectArtifacts(QString projectRoot)
{
    auto scrubbing = appContainer().read(cursorAgentRuntime).service().scrubProjectArtifacts(projectRoot);
    co_return co_await scrubbing;
}

QCoro::Task<void> AppTurnFinishWorkspace::refreshWorkspaceUi(QString projectRoot)
{
    auto refreshing = appContainer().read(cursorAgentRuntime).service().refreshWorkspaceUi(projectRoot);
    co_await refreshing;
}

// The clean-up itself does not suspend, so its work runs on the calling thread. Of the helper's
// result just the touched paths are passed back.
QCoro::Task<QStringList> AppTurnFinishWorkspace::removeLegacyLayoutMistakes(QString projectRoot, QStringList turnPaths)
{
    co_return ProjectLegacyLayoutCleanupHelper::removeLegacyLayoutMistakes(projectRoot, turnPaths).touched;
}

void AppTurnFinishWorkspace::notifyProjectTreeChanged(const QStringList& paths)
{
    appContainer().read(ideSessionController).notifyProjectTreeChanged(paths);
}

// Asks for a scheduled refresh, so the source control state may still be the old one when this
// returns.
void AppTurnFinishWorkspace::refreshSourceControl()
{
    appContainer().read(projectGitController).scheduleRefresh();
}

bool AppTurnFinishWorkspace::hasNotedLocalChanges(const QString& projectId)
{
    return appContainer().read(projectSyncController).hasNotedLocalChanges(projectId);
}

bool AppTurnFinishWorkspace::cloudAutoSaveEnabled()
{
    return appContainer().read(ideSettingsController).cloudAutoSaveEnabled();
}

void AppTurnFinishWorkspace::flushPendingDiskRevisionNotify()
{
    appContainer().read(ideSessionController).flushPendingDiskRevisionNotify();
}

std::optional<QString> AppTurnFinishWorkspace::openEditorFilePath()
{
    return appContainer().read(ideSessionController).selectedFilePath();
}

// The file and the project id are parameters by value, so they stay in this coroutine's frame
// until the write has ended. The result tells whether the file was written.
QCoro::Task<bool> AppTurnFinishWorkspace::persistFileToDisk(FileModel file, QString projectId)
{
    auto writing = AiParsedFilePersist::persistParsedFileToDisk(m_files, file, projectId);
    const bool written = co_await writing;
    co_return written;
}

// The caller resumes once the flush has ended, so billing steps that must follow it can simply
// come after the await.
QCoro::Task<void> AppTurnFinishBilling::flushActiveLegBilling(QString chatId)
{
    auto flushing = m_billing.flushActiveLegBilling(chatId);
    co_await flushing;
}

void AppTurnFinishBilling::clearPendingTurnBilling(AiActiveTurnSession& session)
{
    m_billing.clearPendingTurnBilling(session);
}
