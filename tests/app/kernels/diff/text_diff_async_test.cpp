#include "kernels/diff/text_diff_helper.h"

#include "support/coro_test.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#include <thread>

namespace {

QString numberedText(const QString& prefix, int count, int changeEvery)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << (changeEvery > 0 && i % changeEvery == 0 ? prefix : QStringLiteral("line")) + QString::number(i);
    return lines.join(u'\n');
}

} // namespace

TEST(TextDiffAsync, SameResultInlineAndInTheBackground)
{
    // Below the threshold (inline) and far above it (background worker).
    for (const int count : {20, 4000}) {
        SCOPED_TRACE(count);
        const QString oldText = numberedText("old", count, 9);
        const QString newText = numberedText("new", count, 13);
        EXPECT_EQ(runTask(TextDiffHelper::computeAsync(newText, oldText)), TextDiffHelper::compute(3, 0, newText, oldText));
        EXPECT_EQ(runTask(TextDiffHelper::computeAsync(newText, oldText, 0)), TextDiffHelper::compute(0, 0, newText, oldText));
        EXPECT_EQ(runTask(TextDiffHelper::computeFullEditorAsync(newText, oldText)), TextDiffHelper::computeFullEditor(newText, oldText));
        EXPECT_EQ(runTask(TextDiffHelper::computeAsync(newText)), TextDiffHelper::compute(3, 0, newText, QString()));
    }
    EXPECT_EQ(textDiffComputeOnIsolate({"a", "b", 0, 0, false}), TextDiffHelper::compute(0, 0, "b", "a"));
}

TEST(TextDiffAsync, OffloadsOnlyFromTheMainThreadFromTheThreshold)
{
    EXPECT_FALSE(diffRunsInBackground(diffOffloadThreshold - 1));
    EXPECT_TRUE(diffRunsInBackground(diffOffloadThreshold));
    // A thread of its own: waiting on a pool task may run it on the waiting
    // (main) thread when no pool thread has taken it yet.
    bool fromWorker = true;
    std::thread worker([&fromWorker] { fromWorker = diffRunsInBackground(diffOffloadThreshold * 4); });
    worker.join();
    EXPECT_FALSE(fromWorker);
}
