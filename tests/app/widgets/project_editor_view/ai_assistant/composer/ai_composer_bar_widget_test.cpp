/*
 * Feeds key, mouse and drag events to the composer bar and checks its visible state, its signals
 * and what a fake assistant recorded. Each edit goes to the assistant as text, while the trigger
 * under the caret decides whether the menu is open; a picked row goes to the assistant and the
 * resulting text returns to the field. To play a change from outside, a test sets the fake's
 * values first and then calls notify, which makes the bar read them. Some tests also call the look
 * and hint rules directly, without going through the widget.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/ai/composer_bar_fakes.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_send_button.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_stop_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// The label is the last section of the path, so "lib/a.dart" is shown as "a.dart". Picking such a
// row puts "@lib/a.dart " in the field, not the insertText set here.
AiComposerSlashItem fileItem(const QString& id, const QString& path)
{
    AiComposerSlashItem item;
    item.id = id;
    item.category = AiComposerSlashCategory::files;
    item.label = path.section(QLatin1Char('/'), -1);
    item.path = path;
    item.insertText = QStringLiteral("Use the file ") + path;
    return item;
}

// For a command, unlike a file, the insertText goes into the field exactly as given, line breaks
// included.
AiComposerSlashItem commandItem(const QString& id, const QString& insertText)
{
    AiComposerSlashItem item;
    item.id = id;
    item.category = AiComposerSlashCategory::commands;
    item.label = id;
    item.insertText = insertText;
    return item;
}

class ComposerBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        assistant.values.selectedChatId = QStringLiteral("chat-1");
        // These rows answer "@" and the slashItems below answer "/". Their order matters: the
        // tests move through the menu by position and expect "file:a", "file:b" and "file:c" at 0,
        // 1 and 2.
        assistant.atItems = {fileItem(QStringLiteral("file:a"), QStringLiteral("lib/a.dart")),
                             fileItem(QStringLiteral("file:b"), QStringLiteral("lib/b.dart")),
                             fileItem(QStringLiteral("file:c"), QStringLiteral("lib/c.dart"))};
        assistant.slashItems = {commandItem(QStringLiteral("multitask"), QStringLiteral("Run these in parallel:\n- "))};
        bar = std::make_unique<AiAssistantComposerBarWidget>(assistant, queue);
        bar->resize(420, 300);
        bar->show();
        QApplication::setActiveWindow(bar.get());
        // The field takes focus only once its window is active, so the wait comes before setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(bar.get()));
        field()->setFocus();
        QApplication::processEvents();
    }
    // The inner editor, which receives the key events and owns the caret; text() goes through the
    // prompt field around it.
    QPlainTextEdit* field() const { return bar->promptEditor(); }
    QString text() const { return bar->promptField()->text(); }
    // Counted in characters from the start of the text, so after typing "x @" it is 3.
    int caret() const { return field()->textCursor().position(); }
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(field(), k, modifiers); }

    // The bar is declared last and so destroyed first, while the fakes it was built on still
    // exist.
    ManualFrameScheduler frames;
    FakeComposerBarAssistant assistant;
    FakePromptQueueAssistant queue;
    std::unique_ptr<AiAssistantComposerBarWidget> bar;
};

} // namespace

TEST_F(ComposerBarTest, TheMenuFollowsTheTriggerUnderTheCaret)
{
    type(QStringLiteral("@"));
    // A fatal check, because the next line reads through the optional trigger.
    ASSERT_TRUE(bar->activeTrigger());
    // The query is what stands between the trigger character and the caret, so it is empty right
    // after "@" and "li" two keys later.
    EXPECT_EQ(bar->activeTrigger()->query, QString());
    EXPECT_TRUE(bar->isSlashMenuShown());
    EXPECT_EQ(bar->slashMenu()->items().size(), 3);

    type(QStringLiteral("li"));
    EXPECT_EQ(bar->activeTrigger()->query, QStringLiteral("li"));
    // White space ends the trigger, and the menu closes with it even though "@li" is still in the
    // text.
    type(QStringLiteral(" "));
    EXPECT_FALSE(bar->activeTrigger());
    EXPECT_FALSE(bar->isSlashMenuShown());

    type(QStringLiteral("a@"));
    EXPECT_FALSE(bar->activeTrigger()); // the trigger must follow white space
    EXPECT_EQ(assistant.text, QStringLiteral("@li a@")); // every edit is reported
}

TEST_F(ComposerBarTest, EscapeClosesTheMenuUntilTheNextTypedCharacterOrCaretMove)
{
    type(QStringLiteral("@li"));
    // Escape hides the menu but leaves the typed text alone; the next character brings the menu
    // back with the longer query.
    key(Qt::Key_Escape);
    EXPECT_FALSE(bar->isSlashMenuShown());
    EXPECT_EQ(text(), QStringLiteral("@li"));
    type(QStringLiteral("b"));
    EXPECT_TRUE(bar->isSlashMenuShown());
    EXPECT_EQ(bar->activeTrigger()->query, QStringLiteral("lib"));

    key(Qt::Key_Escape);
    key(Qt::Key_Left); // the menu no longer takes arrows, so the caret moves
    ASSERT_TRUE(bar->activeTrigger());
    // The caret moved from 4 to 3 in "@lib", and the query ends at the caret rather than at the
    // end of the word, so the last letter drops out.
    EXPECT_EQ(bar->activeTrigger()->query, QStringLiteral("li"));
}

TEST_F(ComposerBarTest, ArrowsMoveTheSelectionWithoutWrappingAndAutoRepeatGoesToTheField)
{
    type(QStringLiteral("x @"));
    // Up on the first row stays at 0. With three rows, the third of the Down presses below has
    // nowhere to go and the selection stays at 2.
    key(Qt::Key_Up);
    EXPECT_EQ(bar->selectedIndex(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(bar->selectedIndex(), 2);
    key(Qt::Key_Up);
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(caret(), 3); // consumed: the caret stayed

    // Held down: the repeats are not the menu's and reach the field.
    const auto repeat = [&](Qt::Key k) {
        // The final true marks the event as an auto-repeat. It is built by hand because keyClick
        // sends only fresh presses.
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(field(), &event);
    };
    // The selection stays at 1, since a repeated Down is passed on to the editor. The repeated
    // Left then moves the caret from 3 to 2, which shows that the event really arrived there.
    repeat(Qt::Key_Down);
    EXPECT_EQ(bar->selectedIndex(), 1);
    repeat(Qt::Key_Left);
    EXPECT_EQ(caret(), 2);
}

TEST_F(ComposerBarTest, TabAndEnterApplyTheSelectedRowWhileTheMenuHasRows)
{
    QSignalSpy sent(bar.get(), &AiAssistantComposerBarWidget::sendRequested);
    // "@" stands at offset 4 and the caret ends at 7; the pick has to report both, as they mark
    // the stretch of text to be replaced.
    type(QStringLiteral("Fix @li"));
    key(Qt::Key_Down);
    key(Qt::Key_Tab);
    ASSERT_EQ(assistant.picks.size(), 1);
    EXPECT_EQ(assistant.picks[0].itemId, QStringLiteral("file:b"));
    EXPECT_EQ(assistant.picks[0].triggerStart, 4);
    EXPECT_EQ(assistant.picks[0].caretOffset, 7);
    // A file row's token takes the trigger's place; the caret follows it and its blank.
    EXPECT_EQ(text(), QStringLiteral("Fix @lib/b.dart "));
    // "Fix " takes 4 characters, "@lib/b.dart" 11 and the blank 1, which puts the caret at 16.
    // That blank also ends the trigger, so the menu does not open again on the inserted token.
    EXPECT_EQ(caret(), 16);
    EXPECT_FALSE(bar->activeTrigger());

    // The blank left by the first pick allows a new trigger here. Its selection starts again at
    // the first row, not at the row chosen last time.
    type(QStringLiteral("@"));
    key(Qt::Key_Return);
    EXPECT_EQ(assistant.picks.size(), 2);
    EXPECT_EQ(assistant.picks[1].itemId, QStringLiteral("file:a"));
    EXPECT_EQ(sent.count(), 0); // Enter picked, it did not submit
    // Focus is checked one frame after the pick, so that a return of focus scheduled for the next
    // frame has had its turn.
    frames.pumpFrames(1);
    EXPECT_TRUE(field()->hasFocus());
}

TEST_F(ComposerBarTest, ACommandReplacesItsTriggerAndTheCaretFollowsTheInsertedText)
{
    // The trigger is the whole text, so after the pick the field holds the command alone, with the
    // caret at its end, 25 characters in.
    type(QStringLiteral("/mu"));
    key(Qt::Key_Enter); // the keypad's Enter
    const QString inserted = QStringLiteral("Run these in parallel:\n- ");
    EXPECT_EQ(text(), inserted);
    EXPECT_EQ(caret(), inserted.size());
    EXPECT_EQ(assistant.text, inserted);
}

TEST_F(ComposerBarTest, EnterSubmitsWhenNoRowsMatchAndShiftEnterAlwaysBreaksTheLine)
{
    QSignalSpy sent(bar.get(), &AiAssistantComposerBarWidget::sendRequested);
    // With no rows to offer, the trigger still exists but the menu does not count as active, so
    // Enter is free to submit.
    assistant.atItems.clear();
    type(QStringLiteral("look @nothing"));
    ASSERT_TRUE(bar->activeTrigger());
    EXPECT_FALSE(bar->isSlashMenuActive());
    key(Qt::Key_Return);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(text(), QStringLiteral("look @nothing")); // nothing inserted

    // The row is put back before typing, so that Shift+Enter is tried while the menu could take
    // the key. It must still break the line and pick nothing.
    assistant.atItems = {fileItem(QStringLiteral("file:a"), QStringLiteral("lib/a.dart"))};
    field()->clear();
    type(QStringLiteral("@a"));
    ASSERT_TRUE(bar->isSlashMenuActive());
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("@a\n"));
    EXPECT_FALSE(bar->activeTrigger()); // the line break ended the trigger
    EXPECT_TRUE(assistant.picks.isEmpty());

    // The line break has ended the trigger, so no row competes for this key and the count goes
    // from 1 to 2.
    key(Qt::Key_Return, Qt::ControlModifier); // only Shift keeps Enter from submitting
    EXPECT_EQ(sent.count(), 2);
}

TEST_F(ComposerBarTest, AClickOnARowPicksItAndATapOutsideTheMenuAndBoxClosesIt)
{
    type(QStringLiteral("@"));
    QApplication::processEvents(); // the menu takes its place
    AiComposerSlashMenuWidget* menu = bar->slashMenu();
    // The row's rectangle is in the menu's own coordinates, so the click is sent to the menu and
    // not to the bar.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(2).center());
    ASSERT_EQ(assistant.picks.size(), 1);
    EXPECT_EQ(assistant.picks[0].itemId, QStringLiteral("file:c"));

    // The first pick left a blank at the end of the text, so this "@" opens the menu again.
    type(QStringLiteral("@"));
    QApplication::processEvents();
    QTest::mouseClick(bar->composerBox(), Qt::LeftButton, {}, QPoint(4, 4)); // inside the box: stays open
    EXPECT_TRUE(bar->isSlashMenuShown());
    // Sent to the bar at a height of 2, above the box. Only a press outside both the menu and the
    // box closes the menu.
    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(bar->width() / 2, 2)); // the divider above
    EXPECT_FALSE(bar->isSlashMenuShown());
}

TEST_F(ComposerBarTest, TheSendButtonSendsAsTypedWhileTheMenuIsOpen)
{
    QSignalSpy sent(bar.get(), &AiAssistantComposerBarWidget::sendRequested);
    type(QStringLiteral("@li"));
    ASSERT_TRUE(bar->isSlashMenuShown());
    // Enter would have picked the selected row at this point; the button skips the menu and asks
    // to send the text as it stands.
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_TRUE(assistant.picks.isEmpty());
}

TEST_F(ComposerBarTest, TheMenusReportedListReplacesTheQuickListAndKeepsTheSelectionInside)
{
    type(QStringLiteral("@"));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // The selection stands at 2 when the list shrinks to a single row. It must come back to 0, or
    // the Tab below would point past the end of the list.
    bar->menuItemsChanged({fileItem(QStringLiteral("file:z"), QStringLiteral("z.dart"))});
    EXPECT_EQ(bar->selectedIndex(), 0);
    key(Qt::Key_Tab);
    ASSERT_EQ(assistant.picks.size(), 1);
    EXPECT_EQ(assistant.picks[0].itemId, QStringLiteral("file:z"));
}

TEST_F(ComposerBarTest, ASwitchPutsTheIncomingTextInTheFieldAndAnIgnoredEditIsReportedAgain)
{
    type(QStringLiteral("draft of one"));
    // Remembered so that the check after the switch can tell the bar's own change of the field
    // from a user's edit.
    const int reportsBefore = int(assistant.reportedTexts.size());

    // The switch: the assistant holds the incoming chat's draft and ignores reports for a frame.
    assistant.values.selectedChatId = QStringLiteral("chat-2");
    assistant.text = QStringLiteral("two");
    assistant.switchInProgress = true;
    // Comes after the chat, its text and the switch flag are all set, so the bar sees the complete
    // new state at once.
    assistant.notify();
    EXPECT_EQ(text(), QStringLiteral("two"));
    EXPECT_EQ(assistant.reportedTexts.size(), reportsBefore); // the field's reset is not an edit

    type(QStringLiteral("!")); // typed before the switch's frame ended
    EXPECT_EQ(assistant.text, QStringLiteral("two"));
    // Cleared before the frame is pumped: the bar reports the field again in that frame, and with
    // the flag still set the report would be ignored like the first one. The "!" joins "two" only
    // through this second report.
    assistant.switchInProgress = false;
    frames.pumpFrames(1);
    EXPECT_EQ(assistant.text, QStringLiteral("two!"));
    EXPECT_EQ(text(), QStringLiteral("two!"));
}

TEST_F(ComposerBarTest, DropsPassTheirPathsAndAlwaysEndTheDraggingLook)
{
    QSignalSpy dropped(bar.get(), &AiAssistantComposerBarWidget::filesDropped);
    QWidget* box = bar->composerBox();
    // Sends a drag enter and then a drop straight to the box. The data lives on the lambda's stack
    // and events hold only a pointer to it, so both must be sent before it returns.
    const auto dragAndDrop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        EXPECT_TRUE(bar->isDragging());
        EXPECT_EQ(field()->placeholderText(), QStringLiteral("Drop files or folders to add context\u2026"));
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        EXPECT_FALSE(bar->isDragging());
    };
    // One web address and one empty URL: the dragging look still comes and goes, but with no path
    // to pass on no signal is emitted.
    dragAndDrop({QUrl(QStringLiteral("https://example.com/x")), QUrl()}); // no local path at all
    EXPECT_EQ(dropped.count(), 0);
    // The empty URL in the middle is left out and the two local paths keep their order.
    dragAndDrop({QUrl::fromLocalFile(QStringLiteral("/p/lib")), QUrl(), QUrl::fromLocalFile(QStringLiteral("/p/a.png"))});
    ASSERT_EQ(dropped.count(), 1);
    // The first index picks the emission, the second its first argument, the list of paths.
    EXPECT_EQ(dropped[0][0].toStringList(), (QStringList{QStringLiteral("/p/lib"), QStringLiteral("/p/a.png")}));
}

TEST_F(ComposerBarTest, TheBoxLookGoesByTheFirstStateThatApplies)
{
    const PaletteColor accent = ThemeHelper::primary;
    const PaletteColor neutral = ThemeHelper::panel;
    struct Case {
        bool dragging, focused, hovering;
        AiComposerBoxLook look;
    };
    // Each row switches off the strongest state of the row before: dragging outranks focus, and
    // focus outranks hovering. The first row has all three set and must still give the dragging
    // look.
    const Case cases[] = {
        {true, true, true, {accent.at(0.85), neutral.lerpTo(accent, 0.08)}},
        {false, true, true, {accent.at(0.55), neutral.lerpTo(accent, 0.06)}},
        {false, false, true, {accent.at(0.35), neutral.lerpTo(accent, 0.06)}},
        {false, false, false, {ThemeHelper::hairline, neutral}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiComposerBarRules::boxLook(c.dragging, c.focused, c.hovering), c.look);
    // The fixture gave the field focus, so the widget must match the second row, whether or not
    // the pointer is over the box.
    EXPECT_EQ(bar->boxLook(), cases[1].look); // the field has focus
}

TEST_F(ComposerBarTest, TheHintTellsWhatASubmitDoesThenTheMode)
{
    // Follows every hint in the table except the one shown while queued messages are sending and
    // no more can be queued.
    const QString context = QStringLiteral("\n(@ or / for context)");
    const auto inputs = [](bool editing, bool pending, bool canQueue, AiAgentMode mode) {
        AiComposerBarInputs i;
        i.editingQueued = editing;
        i.queuePending = pending;
        i.canQueue = canQueue;
        i.agentMode = mode;
        return i;
    };
    using M = AiAgentMode;
    struct Case {
        AiComposerBarInputs inputs;
        QString hint;
    };
    // The rows go from the strongest condition down. Editing wins even with a pending queue; a
    // pending queue comes next, split by whether more can be queued; the mode counts only when
    // neither applies.
    const Case cases[] = {
        {inputs(true, true, true, M::ask), QStringLiteral("Edit queued message\u2026") + context},
        {inputs(false, true, false, M::ask), QStringLiteral("Queued messages are sending\u2026")},
        {inputs(false, true, true, M::ask), QStringLiteral("Add a follow-up\u2026") + context},
        {inputs(false, false, false, M::autoMode), QStringLiteral("Ask Orvane AI anything\u2026") + context},
        {inputs(false, false, false, M::agent), QStringLiteral("Ask Orvane AI to build or change something\u2026") + context},
        {inputs(false, false, false, M::plan), QStringLiteral("Describe a feature to plan \u2014 Build when ready\u2026") + context},
        {inputs(false, false, false, M::debug), QStringLiteral("Describe the bug or paste an error\u2026") + context},
        {inputs(false, false, false, M::multitask), QStringLiteral("List independent tasks to run in parallel\u2026") + context},
        {inputs(false, false, false, M::ask), QStringLiteral("Ask a question (read-only)\u2026") + context},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiComposerBarRules::hint(false, c.inputs), c.hint);
    // The first argument stands for dragging. It overrides even the editing state, which wins over
    // everything else in the table.
    EXPECT_EQ(AiComposerBarRules::hint(true, cases[0].inputs), QStringLiteral("Drop files or folders to add context\u2026"));

    assistant.values.agentMode = M::debug;
    assistant.notify();
    // Index 6 is the debug row. The index depends on the order of the table, so a row added above
    // it would shift it.
    EXPECT_EQ(field()->placeholderText(), cases[6].hint);
}

TEST_F(ComposerBarTest, TheButtonRowFollowsTheTurnAndTheComposerContent)
{
    QSignalSpy optimize(bar.get(), &AiAssistantComposerBarWidget::optimizeRequested);
    QSignalSpy attach(bar.get(), &AiAssistantComposerBarWidget::attachRequested);
    EXPECT_FALSE(bar->stopButton()->isVisible());
    EXPECT_FALSE(bar->sendButton()->isSendEnabled()); // no content yet

    AiComposerContextChip chip = AiComposerContextChip::fromSlashItem(fileItem(QStringLiteral("file:a"), QStringLiteral("lib/a.dart")));
    // The field is still empty here, so it is the chip alone that enables sending.
    assistant.values.contextChips = {chip};
    assistant.values.turnBusy = true;
    assistant.values.canQueue = true;
    // This count appears in the send button's tooltip as "2 waiting".
    assistant.values.queuedCount = 2;
    assistant.notify();
    QApplication::processEvents();
    EXPECT_TRUE(bar->sendButton()->isSendEnabled()); // a chip is content
    EXPECT_EQ(bar->sendButton()->iconName(), QStringLiteral("queue"));
    EXPECT_EQ(bar->sendButton()->toolTip(), QStringLiteral("Queue message (2 waiting)"));
    ASSERT_TRUE(bar->stopButton()->isVisible());
    EXPECT_EQ(bar->stopButton()->toolTip(), QStringLiteral("Stop response"));
    // Stop goes straight to the assistant, whereas optimize and attach are only announced through
    // signals.
    QTest::mouseClick(bar->stopButton(), Qt::LeftButton);
    EXPECT_EQ(assistant.stops, 1);

    QTest::mouseClick(bar->optimizeButton(), Qt::LeftButton); // disabled while the turn is busy
    EXPECT_EQ(optimize.count(), 0);
    QTest::mouseClick(bar->attachButton(), Qt::LeftButton); // always enabled
    EXPECT_EQ(attach.count(), 1);

    const QList<AiComposerChipPillWidget*> pills = bar->chipsRow()->pills();
    ASSERT_EQ(pills.size(), 1);
    // The pill takes the click as a removal when it lands in its remove area. The request reaches
    // the assistant with the chip's id.
    QTest::mouseClick(pills[0], Qt::LeftButton, {}, pills[0]->removeRect().center());
    EXPECT_EQ(assistant.removedChips, QStringList{chip.id});

    // Resetting the values also wipes the chat id, so it is set again before notify; otherwise the
    // bar would see a change of chat as well.
    assistant.values = {};
    assistant.values.selectedChatId = QStringLiteral("chat-1");
    assistant.notify();
    type(QStringLiteral("  "));
    EXPECT_FALSE(bar->sendButton()->isSendEnabled()); // blank text is no content
    EXPECT_FALSE(bar->stopButton()->isVisible());
    // The same button that ignored the click during the turn now responds, although the field
    // holds only blanks.
    QTest::mouseClick(bar->optimizeButton(), Qt::LeftButton);
    EXPECT_EQ(optimize.count(), 1);
}

TEST_F(ComposerBarTest, APendingPictureSaysWhereItIsCopiedBeforeItIsSent)
{
    EXPECT_FALSE(bar->attachmentNote()->isVisible());
    ChatPendingAttachmentModel picture;
    picture.id = QStringLiteral("a1");
    picture.fileName = QStringLiteral("hero.png");
    picture.mimeType = QStringLiteral("image/png");
    // The picture and the note are set separately. The note's text comes ready from the assistant,
    // and the bar shows it word for word.
    assistant.values.pendingAttachments = {picture};
    assistant.values.attachmentNote = QStringLiteral("Copied into the site when sent: hero.png");
    assistant.notify();
    QApplication::processEvents();
    ASSERT_TRUE(bar->attachmentNote()->isVisible());
    EXPECT_EQ(bar->attachmentNote()->text(), QStringLiteral("Copied into the site when sent: hero.png"));

    assistant.values.pendingAttachments = {};
    // With the note gone its label must be hidden again, not left standing with the old text.
    assistant.values.attachmentNote.reset();
    assistant.notify();
    QApplication::processEvents();
    EXPECT_FALSE(bar->attachmentNote()->isVisible());
}
