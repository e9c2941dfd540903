/*
 * Checks how a process tree is found and stopped: the walk over a table of pids and parents, the
 * parsing of the text behind such a table, and the ending of real children. The first two use
 * fixed data, while the rest start processes through SafeProcessHelper and wait for them to go.
 */
#include "infra/process/process_tree_kill_helper.h"

#include "infra/process/safe_process_helper.h"

#include "support/process_plugin_fixture.h"
#include "support/process_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

TEST(ProcessTreeKillHelper, WalksTheParentTableOnceWithinTheCap)
{
    // The walk takes the application's pid as an argument, so a made-up one serves here.
    constexpr qint64 own = 900;
    struct Case {
        const char* name;
        PidParentTable table;
        qint64 root;
        QList<qint64> expected;
    };
    // Table pairs are pid, then parent. In the depth-first row 10 has the children 11 and 12; 12
    // is taken first with its child 14, then 11 with 13. When the application, 900, is inside the
    // tree, its child 99 is left out with it.
    const QList<Case> cases = {
        {"root 0", {{5, 0}}, 0, {}},
        {"negative root", {}, -2, {}},
        {"root is the application", {{own, 1}}, own, {}},
        {"depth first, last child first", {{11, 10}, {12, 10}, {13, 11}, {14, 12}}, 10, {10, 12, 14, 11, 13}},
        {"its own parent", {{10, 10}}, 10, {10}},
        {"two parents of each other", {{10, 11}, {11, 10}}, 10, {10, 11}},
        {"the application inside the tree", {{11, 10}, {own, 10}, {99, own}}, 10, {10, 11}},
        {"a root missing from the table", {{3, 1}}, 10, {10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessTreeKillHelper::descendantPidsFromPpids(c.table, c.root, own), c.expected) << c.name;

    PidParentTable wide;
    // Pids 2 to 399 are 398 children of 1. The range stays below own, so none is skipped for being
    // the application, and the cut to maxTreeSize must keep the root in front.
    for (qint64 pid = 2; pid < 400; ++pid)
        wide.append({pid, 1});
    const QList<qint64> capped = ProcessTreeKillHelper::descendantPidsFromPpids(wide, 1, own);
    ASSERT_EQ(capped.size(), ProcessTreeKillHelper::maxTreeSize);
    EXPECT_EQ(capped.first(), 1);
}

TEST(ProcessTreeKillHelper, ParsesPidPpidLines)
{
    // The header, the blank line, the non-number and the three-column line drop out. Pid 123
    // occurs twice: it keeps its first place but takes the later parent, 5.
    const PidParentTable table =
        ProcessTreeKillHelper::parseUnixPidPpid(QStringLiteral("  PID  PPID\n   123     1   \n\nx1 2\n 7 3\n123 5\n 8 9 10\n"));
    EXPECT_EQ(table, (PidParentTable{{123, 5}, {7, 3}}));
}

TEST(ProcessTreeKillHelper, NeverListsNobodyOrTheApplication)
{
    const qint64 own = QCoreApplication::applicationPid();
    for (qint64 pid : {qint64(0), qint64(-1), own})
        EXPECT_TRUE(awaitReal(ProcessTreeKillHelper::listDescendantPidsInclusive(pid)).isEmpty()) << pid;
    // A live child: it and nothing else.
    auto child = awaitReal(SafeProcessHelper::start(QStringLiteral("sleep"), {QStringLiteral("600")}));
    EXPECT_EQ(awaitReal(ProcessTreeKillHelper::listDescendantPidsInclusive(child->pid())), QList<qint64>{child->pid()});
    child->kill(SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return child->hasExited(); }));
}

// On both paths: through the host's plugin and in-process.
class TreeKill : public ProcessPathsTest {
protected:
    // Starts the fixture and waits for its first line of output.
    std::pair<std::shared_ptr<OrvaneProcess>, QByteArray> startAndRead(const char* fixture)
    {
        auto process = awaitReal(SafeProcessHelper::start(processFixture(fixture), {}));
        // The listener can outlive this function, so the buffer is shared with it. Chunks may
        // break anywhere, hence the appending until a line feed arrives.
        auto line = std::make_shared<QByteArray>();
        process->standardOutput().listen(nullptr, [line](const QByteArray& chunk) { *line += chunk; });
        EXPECT_TRUE(waitUntil([&] { return line->contains('\n'); }));
        return {process, *line};
    }
};

TEST_P(TreeKill, ReachesDescendantsOutsideTheProcessGroup)
{
    auto [process, line] = startAndRead("spawn_tree.sh");
    // Text that is no number converts to 0, and the assertion then stops the test before it waits
    // on a wrong pid.
    const qint64 grandchild = line.trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    auto stopping = launch(ProcessTreeKillHelper::terminateOrvaneProcess(process));
    EXPECT_TRUE(waitUntil([&] { return stopping->done; }));
    EXPECT_TRUE(process->hasExited());
    EXPECT_TRUE(waitUntil([&] { return processGone(grandchild); }));
}

TEST_P(TreeKill, KillsWhatIgnoresTerminateAfterTheGrace)
{
    auto [process, line] = startAndRead("ignore_term.sh");
    auto stopping = launch(ProcessTreeKillHelper::terminateOrvaneProcess(process, 3s));
    // The first timer on the manual clock is the grace (armed once the tree has
    // been read and terminate sent); only the clock ends it.
    ASSERT_TRUE(waitUntil([&] { return clock.activeTimers() > 0; }));
    clock.advance(2999ms);
    EXPECT_FALSE(process->hasExited());
    clock.advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return stopping->done; }));
    // A child ended by a signal reports the signal's number, which tells this kill from an exit
    // after terminate.
    EXPECT_EQ(awaitReal(process->exitCode()), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Paths, TreeKill, ::testing::Values(true, false), processPathsName);
