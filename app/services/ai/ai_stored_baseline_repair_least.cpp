/*
 * Fills an empty stored baseline with the file's text at HEAD and hands the stored text back in
 * the other cases.
 */
#include "services/ai/ai_stored_baseline_repair_least.h"

#include "infra/file_system/safe_join.h"
#include "services/git/git_workflow_helper.h"

namespace AiStoredBaselineRepairLeast {

QCoro::Task<QString> repairStoredBaselineAsync(QString projectFolder, QString path, QString stored)
{
    const QString folder = projectFolder.trimmed();
    QString relative = path;
    // Backslashes become slashes before the path check and the git call, so "lib\main.dart" is
    // looked up as "lib/main.dart".
    relative.replace(u'\\', u'/');
    if (!stored.isEmpty() || folder.isEmpty() || !safeJoin(folder, relative))
        co_return stored;
    auto showing = GitWorkflowHelper::instance().showPath(relative, folder, QStringLiteral("HEAD"));
    const GitCommandResult result = co_await showing;
    if (!result.ok || result.stdoutText.isEmpty())
        co_return stored;
    co_return result.stdoutText;
}

} // namespace AiStoredBaselineRepairLeast
