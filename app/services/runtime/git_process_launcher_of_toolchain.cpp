#include "services/runtime/git_process_launcher_of_toolchain.h"

#include "services/runtime/bundled_git_helper.h"

QCoro::Task<ProcessResult> GitProcessLauncherOfToolchain::run(QStringList arguments, QString workingDirectory,
                                                              std::chrono::milliseconds limit)
{
    auto resolving = BundledGitHelper::resolveGitExecutable();
    const std::optional<QString> resolved = co_await resolving;
    auto environment = BundledGitHelper::augmentEnvironment();
    ProcessOptions options;
    options.environment = co_await environment;
    options.workingDirectory = std::move(workingDirectory);
    auto running = SafeProcessHelper::runWithTimeout(resolved.value_or(QStringLiteral("git")), std::move(arguments),
                                                     limit, std::move(options));
    co_return co_await running;
}
