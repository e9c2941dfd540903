#include "services/runtime/git_baseline_runner_of_toolchain.h"

#include "services/runtime/bundled_git_helper.h"

#include <QProcess>

namespace {
constexpr int syncTimeoutMs = 10000;
}

std::optional<GitBaselineRunner::Run> GitBaselineRunnerOfToolchain::runSync(const QStringList& args,
                                                                            const QString& folder)
{
    const std::optional<QString> git = BundledGitHelper::lastResolvedExecutable();
    if (!git)
        return std::nullopt;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(*git, args);
    if (!process.waitForStarted(syncTimeoutMs))
        return std::nullopt;
    if (!process.waitForFinished(syncTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return Run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}
