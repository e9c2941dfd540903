#include "controller/ai_assistant_controller/management/ai_chat_worktrees_app_side.h"

#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/error/error_text.h"
#include "services/ide/ide_task_progress_helper.h"

#include <QDebug>

std::optional<QString> ApplicationChatWorktreesSide::projectFolder() const
{
    const QString folder = appContainer().read(ideSessionController).lastExportPath().value_or(QString()).trimmed();
    return folder.isEmpty() ? std::nullopt : std::optional(folder);
}

QCoro::Task<AiWorktreeApplyResult>
ApplicationChatWorktreesSide::runApplyTask(std::function<QCoro::Task<AiWorktreeApplyResult>()> apply)
{
    try {
        auto running = IdeTaskProgressHelper::run<AiWorktreeApplyResult>(std::move(apply),
                                                                         QStringLiteral("Applying agent changes"));
        co_return co_await running;
    } catch (const std::exception& error) {
        co_return AiWorktreeApplyResult{false, ErrorText::of(error), {}, {}};
    }
}

QCoro::Task<void> ApplicationChatWorktreesSide::reloadDiskFileModels()
{
    try {
        auto reloading = m_contextParts.projectFiles().reloadDiskFileModels();
        co_await reloading;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("AiChatWorktrees.reloadDiskFileModels: ") + ErrorText::of(error);
    }
}

void ApplicationChatWorktreesSide::noteAppliedPath(const QString& path, const QString& projectId)
{
    appContainer().read(projectSyncController).noteLocalPathChanged(path, projectId, false);
}

void ApplicationChatWorktreesSide::notifyLocalDiskWrite()
{
    appContainer().read(ideSessionController).notifyLocalDiskWrite();
}
