// The rope wrapper: signed offsets over the native handle, the selection value,
// and an asynchronous result awaited on the UI thread.

#include "services/scrivel/rope.h"

#include "support/coro_test.h"

#include <QCoro/QCoroFuture>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Each test calls this first, so any of them can run alone or in any order. A repeated init throws
// the error swallowed here; other exceptions still reach the test.
void startCore()
{
    try {
        runTask([]() -> QCoro::Task<void> { co_await EditorCoreBridge::init(); }());
    } catch (const EditorCoreAlreadyInitializedError&) {
    }
}

TEST(RopeTest, ForwardsToTheHandleWithSignedValues)
{
    startCore();
    Rope rope("ab\ncd");
    EXPECT_EQ(rope.length(), 5);
    EXPECT_EQ(rope.lineCount(), 2);
    EXPECT_EQ(rope.getLineText(1), "cd");
    EXPECT_EQ(rope.getLineStartOffset(1), 3);
    // Offset 5 is the text's length, one past "d"; it is valid and belongs to the last line.
    EXPECT_EQ(rope.getLineAtOffset(5), 1);
    EXPECT_EQ(rope.charAt(2), "\n");
    // Inserting at the length appends, giving "ab\ncde". The deletion is end-exclusive and removes
    // just the "a".
    rope.insert(5, "e");
    rope.deleteRange(0, 1);
    EXPECT_EQ(rope.substring(0, 3), "b\nc");
    EXPECT_EQ(rope.getText(), "b\ncde");
    // An end beyond the two lines is cut to the line count.
    EXPECT_EQ(rope.cachedLinesRange(0, 5), (QStringList{"b", "cde"}));

    // A negative value is refused before it reaches the core; the text stays.
    EXPECT_THROW(rope.getLineText(-1), std::out_of_range);
    EXPECT_THROW(rope.deleteRange(-1, 2), std::out_of_range);
    EXPECT_EQ(rope.getText(), "b\ncde");
}

TEST(RopeTest, SelectionKeepsBaseAndExtentWithStartAndEndOrdered)
{
    startCore();
    Rope rope;
    EXPECT_EQ(rope.selection(), TextSelection::collapsed(ScalarOffset(0)));
    // A backward selection: the base lies after the extent.
    rope.setSelection({ScalarOffset(4), ScalarOffset(1)});
    const TextSelection selection = rope.selection();
    EXPECT_EQ(selection.baseOffset.value(), 4);
    EXPECT_EQ(selection.extentOffset.value(), 1);
    EXPECT_EQ(selection.start().value(), 1);
    EXPECT_EQ(selection.end().value(), 4);
}

TEST(RopeTest, FoldResultArrivesOnTheCallersThread)
{
    startCore();
    Rope rope("a {\n  b\n}\n");
    QThread* resumedOn = nullptr;
    const QList<NativeFoldRange> folds = runTask([&]() -> QCoro::Task<QList<NativeFoldRange>> {
        QList<NativeFoldRange> result = co_await foldsComputeAll(rope.bridge());
        // Taken after the co_await, so it records the thread the coroutine resumed on.
        resumedOn = QThread::currentThread();
        co_return result;
    }());
    EXPECT_EQ(folds, (QList<NativeFoldRange>{{0, 1}}));
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

} // namespace
