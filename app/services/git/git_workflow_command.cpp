#include "services/git/git_workflow_helper.h"

#include "services/git/command_line_words.h"

namespace {

// Words that reach past the command itself: other settings, another
// repository or program, or a file written outside git's own.
bool isRefusedWord(const QString& word)
{
    static const QStringList exact{QStringLiteral("-c"), QStringLiteral("-C"), QStringLiteral("config"),
                                   QStringLiteral("--ext-diff")};
    static const QStringList prefixes{QStringLiteral("--exec-path"), QStringLiteral("--git-dir"),
                                      QStringLiteral("--work-tree"),  QStringLiteral("--namespace"),
                                      QStringLiteral("--output"),     QStringLiteral("--config-env"),
                                      QStringLiteral("--upload-pack"), QStringLiteral("--receive-pack")};
    if (exact.contains(word))
        return true;
    for (const QString& prefix : prefixes)
        if (word.startsWith(prefix))
            return true;
    return false;
}

} // namespace

const QStringList GitWorkflowHelper::assistantGitCommands = {
    QStringLiteral("status"), QStringLiteral("diff"),    QStringLiteral("log"),     QStringLiteral("show"),
    QStringLiteral("add"),    QStringLiteral("commit"),  QStringLiteral("restore"), QStringLiteral("branch"),
    QStringLiteral("switch"),
};

QCoro::Task<GitCommandResult> GitWorkflowHelper::runGitCommand(QString command,
                                                               std::function<void(const QString&)> onLine,
                                                               QString workingDirectory)
{
    if (!command.startsWith(QLatin1String("git ")))
        co_return GitCommandResult::failure(QStringLiteral("Not a git command"));
    const GitCommandResult blocked = GitCommandResult::failure(QStringLiteral("Blocked git command: ") + command);
    const std::optional<QStringList> words = CommandLineWords::split(command.mid(4));
    if (!words || words->isEmpty() || !assistantGitCommands.contains(words->first()))
        co_return blocked;
    for (const QString& word : *words)
        if (isRefusedWord(word))
            co_return blocked;
    const QString& subcommand = words->first();
    if (subcommand == QLatin1String("branch") && words->size() > 1 && words->at(1) != QLatin1String("--list"))
        co_return blocked;
    if (subcommand == QLatin1String("switch")) {
        // Only to a branch that exists: no new branch, no detached HEAD.
        if (words->size() != 2 || words->at(1).startsWith(QLatin1Char('-')))
            co_return blocked;
        auto checking = verifyRef(QStringLiteral("refs/heads/") + words->at(1), workingDirectory);
        const GitCommandResult exists = co_await checking;
        if (!exists.ok)
            co_return blocked;
    }
    RunOptions options;
    options.onOutputLine = std::move(onLine);
    auto running = runGitArgs(*words, workingDirectory, options);
    co_return co_await running;
}
