/*
 * Runs a git command given as one text: GitCommandPolicy judges it and yields its words, and
 * `runGitArgs` then runs them in the folder's queue.
 */
#include "services/git/git_workflow_helper.h"

#include "services/git/git_command_policy.h"

QCoro::Task<GitCommandResult> GitWorkflowHelper::runGitCommand(QString command,
                                                               std::function<void(const QString&)> onLine,
                                                               QString workingDirectory)
{
    const GitCommandPolicy::Verdict verdict = GitCommandPolicy::check(command, workingDirectory);
    if (!verdict.words)
        co_return GitCommandResult::failure(verdict.refusal);
    const QStringList& words = *verdict.words;
    if (words.first() == QLatin1String("switch")) {
        // The full name under refs/heads/ accepts local branches alone. Without this check, git
        // could create the branch from a remote-tracking one of the same name.
        auto checking = verifyRef(QStringLiteral("refs/heads/") + words.at(1), workingDirectory);
        const GitCommandResult exists = co_await checking;
        if (!exists.ok)
            co_return GitCommandResult::failure(GitCommandPolicy::blockedPrefix + command);
    }
    RunOptions options;
    options.onOutputLine = std::move(onLine);
    auto running = runGitArgs(words, workingDirectory, options);
    co_return co_await running;
}
