#pragma once
// Starts one git with an argument list in a folder, through the process layer.
// Behaves as SafeProcessHelper::runWithTimeout: fails with
// ProcessTimeoutException after the limit and with other exceptions when git
// cannot start. Tests put a recording launcher in its place.

#include "infra/process/safe_process_helper.h"

#include <QCoro/QCoroTask>

#include <chrono>

class GitProcessLauncher {
public:
    virtual ~GitProcessLauncher() = default;
    virtual QCoro::Task<ProcessResult> run(QStringList arguments, QString workingDirectory,
                                           std::chrono::milliseconds limit) = 0;
};

// The launcher before the program installs the toolchain's (at start-up) and
// in programs that install none: "git" from the search path of the
// application's own environment.
class GitProcessLauncherOfSearchPath final : public GitProcessLauncher {
public:
    QCoro::Task<ProcessResult> run(QStringList arguments, QString workingDirectory,
                                   std::chrono::milliseconds limit) override;
};
