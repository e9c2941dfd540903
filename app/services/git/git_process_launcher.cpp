/*
 * Hands git's arguments, folder and time limit to the shared process helper; the bare name "git"
 * leaves finding the program to the search path.
 */
#include "services/git/git_process_launcher.h"

QCoro::Task<ProcessResult> GitProcessLauncherOfSearchPath::run(QStringList arguments, QString workingDirectory,
                                                               std::chrono::milliseconds limit)
{
    ProcessOptions options;
    options.workingDirectory = std::move(workingDirectory);
    auto running = SafeProcessHelper::runWithTimeout(QStringLiteral("git"), std::move(arguments), limit,
                                                     std::move(options));
    co_return co_await running;
}
