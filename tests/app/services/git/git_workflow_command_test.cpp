// Typed git and gh lines of the assistant: words split with quotes respected,
// only the allowed forms run, and what reaches other settings, repositories,
// programs or files is refused before anything runs.

#include "services/git/command_line_words.h"
#include "services/git/gh_workflow_helper.h"
#include "services/git/git_workflow_helper.h"
#include "support/coro_test.h"
#include "support/temp_git_repository.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks the path a typed command line takes: it is split into words, matched against the allowed
// forms, and then either run or refused with an error that repeats the line. The splitter is
// tested alone first, since a line it cannot split is refused as well. The git test then works on
// a real repository and reads its state back with direct git calls, while the gh test covers
// refusals only.
TEST(CommandLineWords, QuotesAndEscapesAreHonouredAndAnOpenQuoteIsRefused)
{
    // No value means the line was refused, which differs from the empty list an empty line gives.
    struct Row {
        QString line;
        std::optional<QStringList> words;
    };
    const QList<Row> rows{
        {"commit -m fix", QStringList{"commit", "-m", "fix"}},
        {"  commit   -m \"two words\" ", QStringList{"commit", "-m", "two words"}},
        {"log --format='%h %s'", QStringList{"log", "--format=%h %s"}},
        {"a\\ b \"q\\\"x\" ''", QStringList{"a b", "q\"x", ""}},
        {"", QStringList{}},
        {"commit -m \"open", std::nullopt},
        {"it's", std::nullopt},
        {"end\\", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CommandLineWords::split(row.line), row.words) << qPrintable(row.line);
}

TEST(AssistantGit, OnlyTheAllowedFormsRunAndNothingReachesPastTheRepository)
{
    TempGitRepository repo;
    repo.write("a.txt", "a\n");
    const QString head = repo.commit();
    // The branch exists, so refusing to delete or detach to it below cannot be put down to a
    // missing name.
    repo.git({"branch", "other"});
    // linked/hostname looks like a path inside the project. Only following the link shows that it
    // leaves it.
    ASSERT_TRUE(QFile::link("/etc", repo.path("linked")));
    GitWorkflowHelper git;
    const auto run = [&](const QString& line) {
        return runTask(git.runGitCommand(line, {}, repo.root()));
    };
    for (const QString line :
         {"git push --force origin main", "git push -f", "git reset --hard", "git clean -fd", "git checkout .",
          "git -c core.hooksPath=/tmp status", "git -C /etc status", "git --exec-path=/tmp status",
          "git config alias.st status", "git st", "git status -c x", "git diff --output=/tmp/x",
          "git log --git-dir=/elsewhere", "git branch -D other", "git switch -c fresh", "git switch nowhere",
          "git switch --detach other", "git commit -m \"open", "git stash",
          // Nothing outside the project is read or compared.
          "git diff --no-index a.txt b.txt", "git diff /etc/hostname /dev/null", "git diff a.txt ../outside.txt",
          "git diff linked/hostname", "git log -- ../", "git commit -F /etc/hostname",
          "git commit --file=/etc/hostname", "git add --pathspec-from-file=/etc/hostname", "git diff --textconv"}) {
        const GitCommandResult result = run(line);
        EXPECT_FALSE(result.ok) << qPrintable(line);
        EXPECT_EQ(result.error, QStringLiteral("Blocked git command: ") + line);
    }
    // The program name is matched with its case, and a miss gives another error than a blocked
    // form.
    EXPECT_EQ(run("Git status").error, QStringLiteral("Not a git command"));
    // An unmoved HEAD and branch show that no reset, commit or switch from the list took effect.
    EXPECT_EQ(repo.head(), head);
    EXPECT_EQ(repo.git({"branch", "--show-current"}).trimmed(), "main");

    repo.write("b.txt", "b\n");
    EXPECT_TRUE(run("git add b.txt").ok);
    const GitCommandResult commit = run("git commit -m \"add b file\"");
    // git reports some commit failures, such as nothing to commit, on standard output, so that is
    // the fallback text.
    ASSERT_TRUE(commit.ok) << qPrintable(commit.error.value_or(commit.stdoutText));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}).trimmed(), "add b file");
    // A message is no path, and paths inside the project pass.
    repo.write("b.txt", "bee\n");
    EXPECT_TRUE(run("git commit -a -m \"/etc/hostname is not read\"").ok);
    // HEAD~1 is the commit where b.txt held "b", so the later "bee" shows as an added line.
    EXPECT_TRUE(run("git diff HEAD~1 -- b.txt ./a.txt").stdoutText.contains("+bee"));
    // An absolute path passes when it lies inside the repository. The output is the subject of the
    // commit just made.
    EXPECT_TRUE(run("git log --format=%s -1 -- " + repo.path("b.txt")).stdoutText.contains("/etc/hostname"));
    EXPECT_TRUE(run("git branch --list").stdoutText.contains("other"));
    EXPECT_TRUE(run("git switch other").ok);
    EXPECT_EQ(repo.git({"branch", "--show-current"}).trimmed(), "other");
}

TEST(AssistantGh, OnlyPullRequestAndRunReadingFormsRun)
{
    // A bare "gh pr" is refused too: the group alone is not an allowed form.
    for (const QString line : {"gh auth token", "gh api /user", "gh pr merge 3", "gh run rerun 9", "gh pr",
                               "gh repo delete x", "gh pr view \"open"}) {
        const GhCommandResult result = runTask(PrWorkflowHelper::runGhCommand(line, {}, QDir::tempPath()));
        EXPECT_FALSE(result.ok) << qPrintable(line);
        EXPECT_EQ(result.error, QStringLiteral("Blocked gh command: ") + line);
        EXPECT_TRUE(result.output.isEmpty());
    }
    // Sharing the first letters is not enough, the first word has to be gh itself.
    EXPECT_EQ(runTask(CiWorkflowHelper::runGhCommand("ghx run list", {}, QDir::tempPath())).error,
              QStringLiteral("Not a gh command"));
}

} // namespace
