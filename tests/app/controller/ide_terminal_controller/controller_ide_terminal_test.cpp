#include "controller/ide_terminal_controller/controller_ide_terminal.h"

#include "services/ai/tools/ai_shell_executor.h"

#include "support/coro_test.h"
#include "support/fake_terminal_runner.h"
#include "support/start_task.h"
#include "services/git/git_workflow_helper.h"
#include "support/temp_git_repository.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class IdeTerminalTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeTerminalRunner> runner = std::make_shared<FakeTerminalRunner>();
    ControllerIdeTerminal terminal{runner};

    QStringList titles() const
    {
        QStringList out;
        for (const IdeTerminalSession& session : terminal.sessions())
            out.append(session.title);
        return out;
    }
    QStringList lines(const QString& id) const
    {
        for (const IdeTerminalSession& session : terminal.sessions()) {
            if (session.id == id)
                return session.outputLines;
        }
        return {};
    }
    QString idAt(int index) const { return terminal.sessions().at(index).id; }
};

} // namespace

TEST_F(IdeTerminalTest, TitlesNumberFromTwoAndRestartAfterTheLastIsClosed)
{
    EXPECT_EQ(titles(), QStringList{"Local"});
    EXPECT_TRUE(idAt(0).startsWith("terminal-"));
    terminal.createSession();
    terminal.createSession();
    EXPECT_EQ(titles(), (QStringList{"Local", "Local (2)", "Local (3)"}));
    EXPECT_EQ(terminal.activeSessionId(), idAt(2));

    for (const IdeTerminalSession& session : terminal.sessions())
        terminal.closeSession(session.id);
    EXPECT_EQ(titles(), QStringList{"Local"});
    EXPECT_EQ(terminal.activeSessionId(), idAt(0));
    terminal.createSession();
    EXPECT_EQ(titles(), (QStringList{"Local", "Local (2)"}));
}

TEST_F(IdeTerminalTest, ClosingPicksTheSessionBeforeOnlyWhenTheActiveOneCloses)
{
    terminal.createSession();
    const QString third = terminal.createSession();
    const QString first = idAt(0), second = idAt(1);

    terminal.closeSession(third);
    EXPECT_EQ(terminal.activeSessionId(), second);

    terminal.selectSession(first);
    terminal.closeSession(first);
    EXPECT_EQ(terminal.activeSessionId(), second);

    const QString fourth = terminal.createSession();
    terminal.selectSession(second);
    terminal.closeSession(fourth);
    EXPECT_EQ(terminal.activeSessionId(), second);

    terminal.closeSession("no-such-session");
    terminal.selectSession("no-such-session");
    EXPECT_EQ(terminal.activeSessionId(), second);
}

TEST_F(IdeTerminalTest, TranscriptKeepsTheLast2000LinesAndMirrorsThemRedacted)
{
    const QString id = idAt(0);
    for (int i = 1; i <= 2001; ++i)
        terminal.appendLine(QString::number(i));
    terminal.appendLine(QString());
    const QStringList kept = lines(id);
    ASSERT_EQ(kept.size(), 2000);
    EXPECT_EQ(kept.first(), "2");
    EXPECT_EQ(kept.last(), "2001");

    terminal.appendLine("token=ghp_abcdefghijklmnopqrstuvwxyz0123");
    const QString path = terminal.sessions().at(0).logFilePath;
    ASSERT_TRUE(path.startsWith(qEnvironmentVariable("ORVANE_HOME") + "/.orvane/builder/context/terminals/"));
    const QString mirror = readAll(path);
    EXPECT_TRUE(mirror.startsWith("# Orvane IDE terminal \u2014 Local\n# Session: " + id + "\n"));
    EXPECT_TRUE(mirror.contains("\n1\n"));
    EXPECT_FALSE(mirror.contains("ghp_abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_TRUE(lines(id).last().contains("ghp_"));

    const std::optional<QString> section = terminal.agentTerminalFilesSection();
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->startsWith("## IDE terminal sessions (synced files)\n"));
    EXPECT_TRUE(section->endsWith("- Local (active): `" + path + "`"));

    terminal.closeSession(id);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(terminal.agentTerminalFilesSection()) << "a new empty session has nothing to list";
}

TEST_F(IdeTerminalTest, LinesBurstCauseOneNotification)
{
    int notified = 0;
    QObject::connect(&terminal, &ControllerIdeTerminal::changed, [&] { ++notified; });
    for (int i = 0; i < 5; ++i)
        terminal.appendLine("line");
    EXPECT_EQ(notified, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 1);
}

TEST_F(IdeTerminalTest, StreamedOutputIsNotPrintedAgainAndGoesToTheRunningSession)
{
    const QString first = idAt(0);
    auto done = startTask(terminal.runCommand("  flutter test  ", QString("/project"), first));
    EXPECT_EQ(runner->commands, QStringList{"flutter test"});
    EXPECT_EQ(runner->folders, QStringList{"/project"});
    EXPECT_TRUE(terminal.isSessionRunning(first));

    const QString second = terminal.createSession();
    runner->onLine("00:01 +1: ok");
    terminal.appendLine("from the dependency assistant");
    // One command at a time, from any session.
    startTask(terminal.runCommand("git status", QString("/project"), second));
    EXPECT_EQ(runner->commands.size(), 1);

    runner->finish("00:01 +1: ok\n", "Exit code 1");
    EXPECT_TRUE(*done);
    EXPECT_EQ(lines(first),
              (QStringList{"$ flutter test", "00:01 +1: ok", "from the dependency assistant", "Exit code 1"}));
    EXPECT_TRUE(lines(second).isEmpty());
    EXPECT_FALSE(terminal.isBusy());
    EXPECT_FALSE(terminal.sessions().at(0).isRunning);
    // Without a running command a line without session goes to the active one.
    terminal.appendLine("idle line");
    EXPECT_EQ(lines(second), QStringList{"idle line"});
}

TEST_F(IdeTerminalTest, CapturedOutputIsPrintedWhenNothingStreamedEvenAfterEarlierLines)
{
    const QString id = idAt(0);
    terminal.appendLine("earlier line");
    startTask(terminal.runCommand("dart --version", QString("/project"), id));
    runner->finish("Dart SDK 3.5  \n\n  second  \n");
    EXPECT_EQ(lines(id), (QStringList{"earlier line", "$ dart --version", "Dart SDK 3.5", "  second"}));
}

TEST_F(IdeTerminalTest, NoProjectFolderPrintsANoticeAndRunsNothing)
{
    const QString id = idAt(0);
    for (const std::optional<QString>& folder : {std::optional<QString>(), std::optional<QString>(QString())})
        startTask(terminal.runCommand("git status", folder, id));
    startTask(terminal.runCommand("   ", QString("/project"), id));
    EXPECT_TRUE(runner->commands.isEmpty());
    EXPECT_EQ(lines(id), (QStringList{"$ git status", "No project workspace is open.", "$ git status",
                                      "No project workspace is open."}));
}

TEST_F(IdeTerminalTest, ClosingTheRunningSessionKeepsOneCommandAtATime)
{
    const QString first = idAt(0);
    const QString second = terminal.createSession();
    auto done = startTask(terminal.runCommand("flutter build web", QString("/project"), first));
    terminal.closeSession(first);
    EXPECT_TRUE(terminal.isBusy());
    startTask(terminal.runCommand("git status", QString("/project"), second));
    EXPECT_EQ(runner->commands.size(), 1) << "the first command still runs";

    runner->onLine("late line");
    runner->finish(QString(), "Exit code 1");
    EXPECT_TRUE(*done);
    EXPECT_FALSE(terminal.isBusy());
    EXPECT_TRUE(lines(second).isEmpty()) << "the closed session's lines are dropped";
    auto last = startTask(terminal.runCommand("git status", QString("/project"), second));
    EXPECT_EQ(runner->commands.size(), 2);
    runner->finish(QString());
    EXPECT_TRUE(*last);
}

TEST_F(IdeTerminalTest, DraftsStayPerSessionAndTheChromeSignatureFollowsTabs)
{
    const QString first = idAt(0);
    const size_t before = terminal.sessionChromeSignature();
    const QString second = terminal.createSession();
    EXPECT_NE(terminal.sessionChromeSignature(), before);
    terminal.setDraftCommand("git log", first);
    terminal.setDraftCommand("flutter", second);
    const size_t withDrafts = terminal.sessionChromeSignature();
    EXPECT_EQ(terminal.sessions().at(0).draftCommand, "git log");
    EXPECT_EQ(terminal.sessions().at(1).draftCommand, "flutter");
    EXPECT_EQ(withDrafts, terminal.sessionChromeSignature());
    terminal.selectSession(first);
    EXPECT_NE(terminal.sessionChromeSignature(), withDrafts);
}

TEST(IdeTerminalShell, RealGitOutputIsPrintedOnceAndARefusalSaysWhatRuns)
{
    TempGitRepository repo;
    repo.write("a.txt").commit();
    repo.write("b.txt");
    GitWorkflowHelper git;
    ControllerIdeTerminal terminal(std::make_shared<IdeTerminalShellRunner>(std::make_shared<const AiShellExecutor>(git)));
    const QString id = terminal.activeSessionId();
    runTask(terminal.runCommand("git status --short", repo.root(), id));
    runTask(terminal.runCommand("ls -la", repo.root(), id));
    EXPECT_EQ(terminal.sessions().at(0).outputLines,
              (QStringList{"$ git status --short", "?? b.txt", "$ ls -la", "Command not allowed: ls -la",
                           "Only dart, flutter, git, gh, node, npm and npx commands run here, one at a time and "
                           "without a shell."}));
    EXPECT_FALSE(terminal.isBusy());
}
