#pragma once
// The committed-text cache's git runs with the toolchain's git: in the
// background through the program's git runner, and blocking (worker threads only)
// with the git last resolved, under a time-out; before git has resolved, a
// blocking run answers none rather than guessing a program.

#include "services/git/git_diff_baseline_helper.h"

class GitBaselineRunnerOfToolchain final : public GitBaselineRunnerOfWorkflow {
public:
    using GitBaselineRunnerOfWorkflow::GitBaselineRunnerOfWorkflow;
    std::optional<Run> runSync(const QStringList& args, const QString& folder) override;
};
