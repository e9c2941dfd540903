#include "services/git/git_workflow_helper.h"

#include "kernels/js/js_regex.h"

QCoro::Task<GitCommandResult> GitWorkflowHelper::runGitCommand(QString command,
                                                               std::function<void(const QString&)> onLine,
                                                               QString workingDirectory)
{
    static const JsRegex blocked(u"\\bgit\\s+(push\\s+--force|reset\\s+--hard|clean\\s+-fd|checkout\\s+\\.\\s*$)",
                                 JsRegex::CaseInsensitive);
    if (blocked.hasMatch(command))
        co_return GitCommandResult::failure(QStringLiteral("Blocked git command: ") + command);
    if (!command.startsWith(QLatin1String("git ")))
        co_return GitCommandResult::failure(QStringLiteral("Not a git command"));
    static const JsRegex blanks(u"\\s+");
    QStringList args = blanks.split(command.mid(4).trimmed());
    args.removeAll(QString());
    RunOptions options;
    options.onOutputLine = std::move(onLine);
    auto running = runGitArgs(args, workingDirectory, options);
    co_return co_await running;
}
