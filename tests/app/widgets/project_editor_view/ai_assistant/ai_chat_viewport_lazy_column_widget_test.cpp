// The lazy column: boot rows before the first frame, only rows near the
// window inside a scroll area, every row outside one, kept views by key, and
// the half-pixel hysteresis of measurements.

#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_viewport_lazy_column_widget.h"

#include "services/ai/display/ai_chat_viewport_lazy_range_helper.h"
#include "services/scrivel/frame_scheduler.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

class FixedRow final : public QWidget {
public:
    explicit FixedRow(int height) : m_height(height) {}
    QSize sizeHint() const override { return {10, m_height}; }

private:
    int m_height;
};

QList<AiChatViewportLazyColumnWidget::Child> rows(int count, int height, int* built = nullptr)
{
    QList<AiChatViewportLazyColumnWidget::Child> children;
    for (int i = 0; i < count; ++i) {
        AiChatViewportLazyColumnWidget::Child child;
        child.key = QStringLiteral("row-%1").arg(i);
        child.build = [height, built](QWidget* existing) -> QWidget* {
            if (existing)
                return existing;
            if (built)
                ++*built;
            return new FixedRow(height);
        };
        children.append(child);
    }
    return children;
}

QSet<int> span(int from, int to)
{
    QSet<int> set;
    for (int i = from; i <= to; ++i)
        set.insert(i);
    return set;
}

} // namespace

TEST(AiChatViewportLazyColumnWidget, InsideAScrollAreaBuildsOnlyRowsNearTheWindow)
{
    ManualFrameScheduler frames;
    QScrollArea area;
    area.resize(300, 400);
    auto* column = new AiChatViewportLazyColumnWidget({});
    area.setWidget(column);
    area.show();
    column->setChildren(rows(40, 200));
    // The column as tall as it asks to be (a row of a list takes its height so).
    const auto pump = [&] {
        for (int i = 0; i < 4; ++i) {
            column->resize(300, column->heightForWidth(300));
            frames.pumpFrames(1);
        }
    };

    // Before the first frame: the first 3 and the last 8, the rest spaced at 96.
    EXPECT_EQ(column->mountedIndices(), AiChatViewportLazyRangeHelper::bootIndices(40));
    EXPECT_EQ(column->heightForWidth(300), 11 * 200 + 29 * 96 + 39 * 4);
    EXPECT_NE(column->childForKey("row-0"), nullptr);
    EXPECT_EQ(column->childForKey("row-3"), nullptr);

    // At the top: the viewport plus 520 px below (rows of 200 with gaps of 4).
    pump();
    EXPECT_EQ(column->mountedIndices(), span(0, 4));
    EXPECT_EQ(column->childForKey("row-39"), nullptr);

    // Far down: the rows around the new window, none from the top.
    area.verticalScrollBar()->setValue(3000);
    ASSERT_EQ(area.verticalScrollBar()->value(), 3000);
    pump();
    const QSet<int> mounted = column->mountedIndices();
    ASSERT_FALSE(mounted.isEmpty());
    EXPECT_FALSE(mounted.contains(0));
    const int first = *std::min_element(mounted.begin(), mounted.end());
    const int last = *std::max_element(mounted.begin(), mounted.end());
    EXPECT_EQ(mounted, span(first, last));
    // The rows in view are real: the window's top row sits at the offset.
    const QWidget* top = column->childForKey(QStringLiteral("row-%1").arg(first));
    ASSERT_NE(top, nullptr);
    EXPECT_LE(top->y(), 3000 - 520 + 200);
}

TEST(AiChatViewportLazyColumnWidget, OutsideAScrollAreaEveryRowIsBuiltAndKeptByKey)
{
    ManualFrameScheduler frames;
    AiChatViewportLazyColumnWidget column({});
    int built = 0;
    column.setChildren(rows(20, 30, &built));
    EXPECT_EQ(column.mountedIndices().size(), 11);
    frames.pumpFrames(1);
    EXPECT_EQ(column.mountedIndices(), span(0, 19));
    EXPECT_EQ(built, 20);
    QWidget* kept = column.childForKey("row-5");
    // The same keys again: the views are handed back, none is made.
    column.setChildren(rows(21, 30, &built));
    frames.pumpFrames(1);
    EXPECT_EQ(column.childForKey("row-5"), kept);
    EXPECT_EQ(built, 21);
}

TEST(AiChatViewportLazyColumnWidget, MeasurementsMovingLessThanHalfAPixelAreIgnored)
{
    ManualFrameScheduler frames;
    AiChatViewportLazyColumnWidget column({});
    column.setChildren(rows(3, 30));
    EXPECT_FALSE(column.reportExtent(-1, 50));
    EXPECT_FALSE(column.reportExtent(3, 50));
    EXPECT_FALSE(column.reportExtent(1, 0));
    EXPECT_TRUE(column.reportExtent(1, 100));
    EXPECT_FALSE(column.reportExtent(1, 100.4));
    EXPECT_TRUE(column.reportExtent(1, 100.5));
    EXPECT_EQ(frames.pendingCallbacks(), 1); // one sync pending, however many measurements
}
