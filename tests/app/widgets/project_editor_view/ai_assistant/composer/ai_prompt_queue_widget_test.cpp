/*
 * Drives the prompt queue widget over a fake assistant whose items, editing id and answers are
 * plain data the tests set. A test fills the fake, builds the widget through the fixture, then
 * sends mouse events and reads back what the widget shows and which ids or indexes the fake
 * recorded. Data set before the widget is built is there from its first layout, while a later
 * change must be followed by notify(). Row buttons are reached by their tooltip-like text and need
 * a hover first, because they are hidden otherwise.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_prompt_queue_widget.h"

#include "support/ai/composer_bar_fakes.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Members are destroyed in reverse order, so the host, and with it the widget it owns, goes before
// the queue the widget was built over. Keep the queue declared first.
class PromptQueueTest : public ::testing::Test {
protected:
    // Must run before row() or hover(), since it creates the host and the widget. The 360 pixel
    // width also matters to the tests that depend on wrapping. The events handled at the end let
    // the first layout finish, so heights and positions can be read.
    void show(QList<AiPromptQueueItem> items)
    {
        queue.items = std::move(items);
        host = std::make_unique<QWidget>();
        host->resize(360, 400);
        widget = new AiPromptQueueWidget(queue, host.get());
        widget->resize(360, 400);
        host->show();
        QApplication::processEvents();
    }
    void hover(AiPromptQueueRow* row)
    {
        // The enter event is made by hand, so hovering does not depend on where the real cursor
        // is. sendEvent delivers it at once, and the row's actions can be checked on the next
        // line.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(row, &enter);
    }
    AiPromptQueueRow* row(int index) const { return widget->rows().at(index); }

    FakePromptQueueAssistant queue;
    std::unique_ptr<QWidget> host;
    AiPromptQueueWidget* widget = nullptr;
};

} // namespace

TEST_F(PromptQueueTest, AnEmptyQueueTakesNoSpaceAndOneItemShowsItsCountAndBadge)
{
    show({});
    EXPECT_FALSE(widget->isVisible());

    queue.items = {FakePromptQueueAssistant::item(QStringLiteral("q1"), QStringLiteral("Add a dark theme"))};
    // Replacing the fake's items alone tells the widget nothing. This call makes the widget that
    // was built empty and hidden build its row and appear.
    queue.notify();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->headerText(), QStringLiteral("1 queued"));
    ASSERT_EQ(widget->rows().size(), 1);
    const QList<QLabel*> labels = row(0)->findChildren<QLabel*>();
    // The search covers only the row's own labels and wants exactly "1", so the header's "1
    // queued" cannot satisfy it.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("1"); }));
    EXPECT_FALSE(widget->scrollArea()->verticalScrollBar()->isVisible());
}

TEST_F(PromptQueueTest, TheHeaderFoldsTheListAndClearAllClearsTheQueue)
{
    show({FakePromptQueueAssistant::item(QStringLiteral("q1"), QStringLiteral("one"))});
    EXPECT_TRUE(widget->isExpanded());
    QTest::mouseClick(widget->findChild<QLabel*>(), Qt::LeftButton); // the header's icon, not the button
    EXPECT_FALSE(widget->isExpanded());
    EXPECT_FALSE(widget->scrollArea()->isVisible());
    EXPECT_EQ(queue.clears, 0);

    QTest::mouseClick(widget->clearButton(), Qt::LeftButton);
    EXPECT_EQ(queue.clears, 1);
    EXPECT_FALSE(widget->isExpanded()); // the button does not fold
    EXPECT_EQ(widget->clearButton()->toolTip(), QStringLiteral("Clear queue"));
}

TEST_F(PromptQueueTest, TheListStopsAt220PixelsAndScrollsBeyond)
{
    QList<AiPromptQueueItem> items;
    // Twelve rows are enough to pass the limit. The list inside then keeps its full height while
    // the scroll area around it stays at maxListHeight, which is what makes it scroll.
    for (int i = 0; i < 12; ++i)
        items.append(FakePromptQueueAssistant::item(QStringLiteral("q%1").arg(i), QStringLiteral("Prompt %1").arg(i)));
    show(items);
    EXPECT_EQ(widget->scrollArea()->height(), AiPromptQueueWidget::maxListHeight);
    EXPECT_GT(widget->list()->height(), AiPromptQueueWidget::maxListHeight);
}

TEST_F(PromptQueueTest, RowActionsShowUnderTheMouseAndRunOnTheAssistant)
{
    show({FakePromptQueueAssistant::item(QStringLiteral("q1"), QStringLiteral("one")),
          FakePromptQueueAssistant::item(QStringLiteral("q2"), QStringLiteral("two"))});
    // The button is looked up by its full text, so this must match the widget's wording to the
    // character, dash included.
    const QString sendNow = QStringLiteral("Send now \u2014 stop current response and send this");
    EXPECT_FALSE(row(1)->actionButton(sendNow)->isVisible());
    hover(row(1));
    EXPECT_EQ(widget->hoveredId(), QStringLiteral("q2"));
    EXPECT_TRUE(row(1)->actionButton(sendNow)->isVisible());
    EXPECT_FALSE(row(0)->actionButton(sendNow)->isVisible());

    // The three clicks go to the second row, and the fake must receive that row's id "q2" each
    // time, not its index.
    QTest::mouseClick(row(1)->actionButton(QStringLiteral("Edit in composer")), Qt::LeftButton);
    QTest::mouseClick(row(1)->actionButton(QStringLiteral("Remove")), Qt::LeftButton);
    QTest::mouseClick(row(1)->actionButton(sendNow), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(queue.restored, QStringList{QStringLiteral("q2")});
    EXPECT_EQ(queue.removed, QStringList{QStringLiteral("q2")});
    EXPECT_EQ(queue.sentNow, QStringList{QStringLiteral("q2")});
}

TEST_F(PromptQueueTest, SendNowTellsItsMessageOnlyWhileTheRowIsStillShown)
{
    OrvaneScaffoldMessenger* messenger = nullptr;
    show({FakePromptQueueAssistant::item(QStringLiteral("q1"), QStringLiteral("one"))});
    // The messenger can only be installed after show(), because the host it sits on does not exist
    // before.
    messenger = OrvaneScaffoldMessenger::install(host.get());
    const QString sendNow = QStringLiteral("Send now \u2014 stop current response and send this");

    queue.sendNowAnswer = std::nullopt; // an empty item: removed, nothing said
    hover(row(0));
    QTest::mouseClick(row(0)->actionButton(sendNow), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(messenger->current(), nullptr);

    queue.sendNowAnswer = QStringLiteral("Start a conversation to send a message.");
    // Hovered again because the actions show only under the mouse. This time the assistant answers
    // with a text, and the row is still listed, so that text must reach the snack bar.
    hover(row(0));
    QTest::mouseClick(row(0)->actionButton(sendNow), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->snackBar().content, *queue.sendNowAnswer);
}

TEST_F(PromptQueueTest, EditingMarksTheRowAndLongTextStopsAtFourLines)
{
    const QString longText = QStringLiteral("word ").repeated(200);
    // Set before show(), so the rows are already built with "q2" marked and no notify() is needed.
    queue.editingId = QStringLiteral("q2");
    ChatPendingAttachmentModel shot;
    shot.id = QStringLiteral("a1");
    shot.fileName = QStringLiteral("shot.png");
    shot.mimeType = QStringLiteral("image/png");
    show({FakePromptQueueAssistant::item(QStringLiteral("q1"), longText),
          FakePromptQueueAssistant::item(QStringLiteral("q2"), QStringLiteral("short"), {shot})});
    EXPECT_FALSE(row(0)->isEditing());
    EXPECT_TRUE(row(1)->isEditing());
    const auto labelTexts = [](QWidget* w) {
        QStringList texts;
        for (QLabel* label : w->findChildren<QLabel*>())
            texts.append(label->text());
        return texts;
    };
    EXPECT_TRUE(labelTexts(row(1)).contains(QStringLiteral("Editing in composer")));
    EXPECT_FALSE(labelTexts(row(0)).contains(QStringLiteral("Editing in composer")));
    // shownText() holds the wrapped text with its line breaks. The 200 words make 1000 characters,
    // far more than four lines at this width, so the fourth line must end in an ellipsis.
    const QStringList lines = row(0)->shownText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    const auto pills = row(1)->findChildren<AiComposerChipPillWidget*>();
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->label(), QStringLiteral("shot.png"));
    // The attachment is only displayed here, so its pill offers no remove button.
    EXPECT_FALSE(pills[0]->hasRemove());
}

TEST_F(PromptQueueTest, DraggingARowByItsHandleReportsTheIndexesAsAReorderableListDoes)
{
    show({FakePromptQueueAssistant::item(QStringLiteral("q1"), QStringLiteral("one")),
          FakePromptQueueAssistant::item(QStringLiteral("q2"), QStringLiteral("two")),
          FakePromptQueueAssistant::item(QStringLiteral("q3"), QStringLiteral("three"))});
    // The distance between two row tops includes any gap between them, so a drag of n steps lands
    // on a row place whatever the row height is.
    const int step = row(1)->y() - row(0)->y();
    // The row follows the mouse, so the events carry global positions from the press.
    const auto drag = [&](int index, int dy) {
        // Sends one press, two moves and a release to the handle. The local point stays the same
        // and only the global one changes, and the halfway move gives the drag a step between
        // start and end.
        QWidget* handle = row(index)->dragHandle();
        const QPointF local = QRectF(handle->rect()).center();
        const QPointF start = handle->mapToGlobal(local);
        const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(0, dy / 2), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(0, dy), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(0, dy), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    };
    drag(0, 2 * step + 4); // first to last: the new index counts the row in its old place
    drag(2, -2 * step - 4); // last to first
    drag(1, 3);             // not past a neighbour's middle: no move
    // With three rows at 0 to 2, dropping the first behind the last gives 3, the slot counted
    // before the row is taken out. Moving up from 2 to the top gives plain 0. The 3 pixel drag
    // adds no entry.
    const QList<std::pair<int, int>> expected = {{0, 3}, {2, 0}};
    EXPECT_EQ(queue.reorders, expected);

    // A press that never moves is no drag.
    QTest::mouseClick(row(0)->dragHandle(), Qt::LeftButton);
    EXPECT_EQ(queue.reorders.size(), 2);
}
