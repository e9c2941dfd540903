// The committed-text cache's blocking git run with the toolchain's git.

#include "services/git/git_workflow_helper.h"
#include "services/runtime/bundled_git_helper.h"
#include "services/runtime/git_baseline_runner_of_toolchain.h"

#include "support/coro_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(GitBaselineRunnerOfToolchain, RunsOnlyTheResolvedGitInTheFolderWithoutInput)
{
    // The resolved git is kept process-wide; one found by an earlier test would break the first
    // expectation.
    BundledGitHelper::resetForTesting();
    GitWorkflowHelper runs;
    GitBaselineRunnerOfToolchain runner(runs);
    QTemporaryDir folder;
    EXPECT_FALSE(runner.runSync({"show", "HEAD:a"}, folder.path())) << "no git resolved yet: no guess";

    QTemporaryDir bin;
    const QString git = bin.filePath("git");
    {
        // The inner block closes the file, which flushes QFile's buffer before the script is first
        // run.
        QFile script(git);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Reading its input ends at once only when the input is empty.
        script.write("#!/bin/sh\n"
                     "if [ \"$1\" = \"--version\" ]; then echo \"git version 2.45.0\"; exit 0; fi\n"
                     "cat >/dev/null\n"
                     "printf '%s|%s' \"$(pwd -P)\" \"$*\"\n"
                     "exit 3\n");
    }
    QFile::setPermissions(git, QFile::permissions(git) | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The fake git leads PATH, while the rest stays so that the script still finds cat.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    // An empty list means no fixed candidates, whereas the nullopt in the cleanup below ends the
    // override.
    BundledGitHelper::setFixedCandidatesForTesting(QStringList{});
    EXPECT_EQ(runTask(BundledGitHelper::resolveGitExecutable()), std::optional<QString>(git));

    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<GitBaselineRunner::Run> run = runner.runSync({"show", "HEAD:lib/a b.dart"}, folder.path());
    // With an input left open, cat would wait and this limit would be passed.
    EXPECT_LT(elapsed.elapsed(), 5000);
    ASSERT_TRUE(run.has_value());
    // A non-zero exit still yields a Run; nullopt stood for the missing git above.
    EXPECT_EQ(run->exitCode, 3);
    // pwd -P prints the folder with links resolved, so the expected path has to be canonical too.
    EXPECT_EQ(run->output, QDir(folder.path()).canonicalPath() + "|show HEAD:lib/a b.dart");

    qputenv("PATH", path);
    BundledGitHelper::setFixedCandidatesForTesting(std::nullopt);
    BundledGitHelper::resetForTesting();
}
