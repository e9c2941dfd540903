#pragma once
// Runs the toolchain's git (or "git" from the search path when none resolves)
// with the toolchain's environment: the resolved git's folder first on PATH.

#include "services/git/git_process_launcher.h"

class GitProcessLauncherOfToolchain final : public GitProcessLauncher {
public:
    QCoro::Task<ProcessResult> run(QStringList arguments, QString workingDirectory,
                                   std::chrono::milliseconds limit) override;
};
