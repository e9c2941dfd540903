/*
 * Checks how a process tree is collected before it is signalled, without starting a process: each
 * test hands the walk a function that answers with made-up children. The walk and the reading of
 * pgrep's output are tested apart, so ids that the parser lets through, such as negative ones,
 * have to be dropped by the walk.
 */
#include "process/process_tree.h"

#include <QHash>

#include <gtest/gtest.h>

using orvane::process::maxTreeSize;
using orvane::process::parseChildPidList;
using orvane::process::snapshotTree;
using orvane::process::TreeNode;

namespace {

// Stands for the program doing the walk. It must differ from the other pids in the tables, or
// their trees would be cut short.
constexpr qint64 ownPid = 500;

QList<qint64> pidsOf(const QList<TreeNode>& nodes)
{
    QList<qint64> pids;
    for (const TreeNode& node : nodes)
        pids << node.pid;
    return pids;
}

} // namespace

// The bad roots give an empty list, although two of them have children in the table. In the cycle
// 10, 11, 12, 10 the walk ends because a pid already seen is not taken again. Where the host turns
// up inside the tree it is left out along with its child 99.
TEST(ProcessTreeSnapshot, WalksBreadthFirstOnceNeverThroughTheHost)
{
    struct Case {
        const char* name;
        QHash<qint64, QList<qint64>> children;
        qint64 root;
        QList<qint64> expected;
    };
    const QList<Case> cases = {
        {"root 0", {{0, {1}}}, 0, {}},
        {"negative root", {}, -3, {}},
        {"the host itself", {{ownPid, {7}}}, ownPid, {}},
        {"breadth first", {{10, {11, 12}}, {11, {13}}, {12, {14}}}, 10, {10, 11, 12, 13, 14}},
        {"its own parent", {{10, {10}}}, 10, {10}},
        {"a cycle", {{10, {11}}, {11, {12}}, {12, {10}}}, 10, {10, 11, 12}},
        {"the host inside the tree", {{10, {11, ownPid}}, {ownPid, {99}}}, 10, {10, 11}},
        {"ids of 0 and below", {{10, {0, -1, 11}}}, 10, {10, 11}},
    };
    for (const Case& c : cases) {
        // A pid missing from the table gives an empty list, which is how a process without
        // children looks to the walk.
        const auto source = [&](qint64 pid) { return c.children.value(pid); };
        EXPECT_EQ(pidsOf(snapshotTree(c.root, ownPid, source)), c.expected) << c.name;
    }

    // Parents are those the walk saw, for checking each process before signalling.
    const QHash<qint64, QList<qint64>> tree{{10, {11}}, {11, {12}}};
    // The root carries parent 0, as the walk did not reach it through another process.
    EXPECT_EQ(snapshotTree(10, ownPid, [&](qint64 pid) { return tree.value(pid); }),
              (QList<TreeNode>{{10, 0}, {11, 10}, {12, 11}}));
}

TEST(ProcessTreeSnapshot, StopsAtTheCapWithoutAskingForMore)
{
    QList<qint64> many;
    // 300 children under one root, enough to go past the cap in a single answer.
    for (qint64 pid = 1000; pid < 1300; ++pid)
        many << pid;
    QList<qint64> asked;
    const auto source = [&](qint64 pid) {
        asked << pid;
        return pid == 1 ? many : QList<qint64>{};
    };
    const QList<qint64> pids = pidsOf(snapshotTree(1, ownPid, source));
    ASSERT_EQ(pids.size(), maxTreeSize);
    EXPECT_EQ(pids.first(), 1);
    // The root takes one place, so the cap leaves room for one child fewer. With a cap of 5 the
    // children would be 1000 to 1003, and 1000 + 5 - 2 = 1003.
    EXPECT_EQ(pids.last(), 1000 + maxTreeSize - 2);
    EXPECT_EQ(asked.size(), maxTreeSize - 1); // the last one's children are not looked up
}

TEST(ProcessTreeSnapshot, ReadsPgrepOutput)
{
    // Spaces, a carriage return and a plus sign are accepted, blank lines and words are skipped,
    // and the eleven-digit number is dropped as out of range. The -3 is kept here.
    EXPECT_EQ(parseChildPidList(" 12\n\n-3\n+4\nabc\n99999999999\n 7 \r\n"), (QList<qint64>{12, -3, 4, 7}));
    EXPECT_EQ(parseChildPidList(""), QList<qint64>{});
    // One malformed byte discards the whole text, the valid 12 before it included.
    EXPECT_EQ(parseChildPidList("12\n\xff\n"), QList<qint64>{}); // not UTF-8: no children
}
