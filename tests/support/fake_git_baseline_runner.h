#pragma once
// A git runner for the committed-text cache: answers each command from a
// table (by subcommand), counts blocking and background runs, and holds every
// background run until the test opens the gate.

#include "services/git/git_diff_baseline_helper.h"
#include "support/pending_result.h"

#include <QHash>


class FakeGitBaselineRunner final : public GitBaselineRunner {
public:
    // The answer per subcommand ("rev-parse", "ls-files", "show"); a missing
    // subcommand answers none (git could not run).
    QHash<QString, Run> answers{{QStringLiteral("rev-parse"), {0, QStringLiteral("true\n")}},
                                {QStringLiteral("ls-files"), {0, QString()}},
                                {QStringLiteral("show"), {0, QStringLiteral("committed\n")}}};
    bool held = false;
    PendingResult<bool> gate;
    int syncRuns = 0;
    int asyncRuns = 0;

    std::optional<Run> runSync(const QStringList& args, const QString&) override
    {
        ++syncRuns;
        return answer(args);
    }
    QCoro::Task<std::optional<Run>> runAsync(QStringList args, QString) override
    {
        ++asyncRuns;
        if (held)
            co_await gate.get();
        co_return answer(args);
    }

private:
    std::optional<Run> answer(const QStringList& args) const
    {
        const auto found = answers.constFind(args.value(0));
        return found == answers.cend() ? std::nullopt : std::optional<Run>(*found);
    }
};
