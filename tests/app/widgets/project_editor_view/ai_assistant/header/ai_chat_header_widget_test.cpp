// The chat header: the tab strip's empty text, one close per tab however
// often it is clicked (and the worktree question before it), the inline
// rename (outside tap commits; blank or unchanged text writes nothing), the
// tabs' marks, the new-chat button while chats load and the hide button's
// side; the history menu's rows, rename, selection and delete confirmation.

#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_agent_mode_switch_toast.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_history_menu_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_tab_strip_widget.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"

#include "support/ai/chat_header_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Puts the header, fed by two fakes, into a shown and active window, above a blank widget that
// serves as the place for an outside tap. The fakes are declared before the widget, so they are
// destroyed after it, and the header built on them is gone first.
struct Window {
    FakeChatHeaderSource source;
    FakeChatWorktreeFlow worktrees;
    QWidget widget;
    AiChatHeaderWidget* header = nullptr;
    QWidget* outside = nullptr;

    Window()
    {
        widget.resize(700, 400);
        auto* layout = new QVBoxLayout(&widget);
        // Created without a parent; adding it to the layout hands it to widget, which deletes it.
        header = new AiChatHeaderWidget(source, worktrees);
        layout->addWidget(header);
        outside = new QWidget;
        outside->setMinimumHeight(200);
        layout->addWidget(outside);
        widget.show();
        QApplication::setActiveWindow(&widget);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // does not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        drainEvents();
    }
    AiChatTabStripWidget& strip() { return *header->tabStrip(); }
    // Reads the ids from the tab widgets and not from the source, so a tab that is hidden while
    // its close waits is missing here although nothing has closed it yet.
    QStringList shownIds()
    {
        QStringList ids;
        for (AiChatTabWidget* tab : strip().tabs())
            ids << tab->chatId();
        return ids;
    }
    // The middle tab is the selected one, so tests that act on "a" or "c" start from a tab that is
    // not selected.
    void threeTabs()
    {
        source.setTabs({FakeChatHeaderSource::entry("a", "Alpha"), FakeChatHeaderSource::entry("b", "Beta"),
                        FakeChatHeaderSource::entry("c", "Gamma")},
                       QString("b"));
        drainEvents();
    }
};

TEST(AiChatTabStrip, ReadsNoOpenConversationsWhenTheLastTabCloses)
{
    // The source starts without tabs, so the first check sees the empty text before any tab has
    // existed.
    Window w;
    EXPECT_TRUE(w.strip().emptyLabel()->isVisible());
    EXPECT_EQ(w.strip().emptyLabel()->text(), "No open conversations");
    w.source.setTabs({FakeChatHeaderSource::entry("a", "Alpha")}, QString("a"));
    drainEvents();
    EXPECT_FALSE(w.strip().emptyLabel()->isVisible());
    EXPECT_EQ(w.shownIds(), QStringList{"a"});

    // The controller's close waits on the worktree question; the text shows before.
    w.worktrees.pending.insert("a");
    QTest::mouseClick(w.strip().tabFor("a")->closeButton(), Qt::LeftButton);
    // No events are drained after the click: the tab has to be hidden and the text shown within
    // the click itself, while the worktree question is still unanswered.
    EXPECT_TRUE(w.strip().emptyLabel()->isVisible());
    EXPECT_TRUE(w.shownIds().isEmpty());
}

TEST(AiChatTabStrip, ACloseRunsOnceHoweverOftenItIsAskedFor)
{
    // With worktreePending the close asks the question and answer is what it gets. For example
    // {true, false, {}, {"a", "b", "c"}} is a declined close: nothing reaches the source and all
    // three tabs are back.
    struct Case {
        bool worktreePending;
        bool answer;
        QStringList closes;
        QStringList shownAfter;
    };
    // The first case closes "b" although its answer is false, because without a pending worktree
    // no question is asked and the answer has no say.
    for (const Case& c : {Case{false, false, {"b"}, {"a", "c"}}, Case{true, true, {"b"}, {"a", "c"}},
                          Case{true, false, {}, {"a", "b", "c"}}}) {
        Window w;
        w.threeTabs();
        if (c.worktreePending)
            w.worktrees.pending.insert("b");
        QToolButton* close = w.strip().tabFor("b")->closeButton();
        QTest::mouseClick(close, Qt::LeftButton);
        // The second request comes before any event has run and the third, below, after the queue
        // is drained, so both the first moment of a close and its waiting time are covered.
        w.strip().handleClose("b");
        drainEvents();
        w.strip().handleClose("b");
        // Three requests lead to a single question, or to none when no edits wait.
        EXPECT_EQ(w.worktrees.asked.size(), c.worktreePending ? 1 : 0);
        EXPECT_EQ(w.shownIds(), (QStringList{"a", "c"})) << "the closing tab is hidden";
        // Completed in the first case too, where nobody has asked for it.
        w.worktrees.answer->complete(c.answer);
        drainEvents();
        EXPECT_EQ(w.source.closes, c.closes) << c.worktreePending << c.answer;
        EXPECT_EQ(w.shownIds(), c.shownAfter) << "a declined close shows the tab again";
        // The id has to leave the closing set after either answer, not only after a close that
        // went through.
        EXPECT_TRUE(w.strip().closingIds().isEmpty());
    }
}

// Three edits of one title: "  Payments  " is trimmed and written as "Payments", three spaces
// count as blank, and the full old title counts as unchanged.
TEST(AiChatTabStrip, RenameCommitsChangedTextOnAnOutsideTap)
{
    struct Case {
        QString typed;
        QList<QPair<QString, QString>> renames;
    };
    const QString longTitle = "A conversation about the checkout flow and its tests";
    for (const Case& c : {Case{"  Payments  ", {{"c", "Payments"}}}, Case{"   ", {}}, Case{longTitle, {}}}) {
        Window w;
        w.threeTabs();
        // The stored title now differs from the entry title "Gamma". The field has to start from
        // the stored one, and the third case has to compare with it: set against "Gamma", the
        // untouched long title would look like a change.
        w.source.titles.insert("c", longTitle); // the tab shows it shortened
        // A double click carries a plain click with it, so the tab is expected to be selected as
        // well as put into renaming.
        QTest::mouseDClick(w.strip().tabFor("c"), Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(w.source.selected, QString("c"));
        ASSERT_EQ(w.strip().renamingChatId(), QString("c"));
        AiChatTabWidget* tab = w.strip().tabFor("c");
        ASSERT_NE(tab->renameField(), nullptr);
        EXPECT_EQ(tab->renameField()->text(), longTitle) << "the field edits the whole stored title";
        EXPECT_EQ(tab->closeButton(), nullptr) << "no close button while renaming";
        QLineEdit* editor = tab->renameField()->field()->lineEdit();
        ASSERT_NE(editor, nullptr);
        // Everything is selected at the start, so the first key typed replaces the old title.
        EXPECT_EQ(editor->selectedText(), longTitle);
        editor->setText(c.typed);
        // A plain QWidget takes no focus when clicked, so the commit cannot rely on the editor
        // losing focus; the tap itself has to be noticed.
        QTest::mouseClick(w.outside, Qt::LeftButton);
        drainEvents();
        EXPECT_FALSE(w.strip().renamingChatId().has_value());
        EXPECT_EQ(w.source.renames, c.renames) << c.typed.toStdString();
        EXPECT_NE(w.strip().tabFor("c")->closeButton(), nullptr);
    }
}

// First a tap that commits, then Escape, which drops the edit, both on a tab that is not the
// selected one.
TEST(AiChatTabStrip, ATapOnAnotherTabFinishesTheRenameFirst)
{
    Window w;
    w.threeTabs();
    w.strip().startRename("a");
    drainEvents();
    w.strip().tabFor("a")->renameField()->field()->lineEdit()->setText("Alpha two");
    // Calls the tap handler directly, without a mouse event, so the handler itself has to finish
    // the open rename before it selects "b".
    w.strip().handleTabTap("b");
    drainEvents();
    EXPECT_EQ(w.source.renames, (QList<QPair<QString, QString>>{{"a", "Alpha two"}}));
    // Compares just the last selection, so any made on the way do not matter.
    EXPECT_EQ(w.source.selects.last(), "b");
    w.strip().startRename("a");
    drainEvents();
    QTest::keyClick(w.strip().tabFor("a")->renameField()->field()->lineEdit(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(w.strip().renamingChatId().has_value());
    // Still the single rename written by the tap above; Escape has added none.
    EXPECT_EQ(w.source.renames.size(), 1);
}

TEST(AiChatTabStrip, TabsMarkBusyDoneAndIsolatedChats)
{
    Window w;
    // The flags after the id are busy, isolated and done, in that order, as the expected marks
    // below show.
    w.source.setTabs({{"busy", true, false, false, "Busy"}, {"done", false, false, true, "Done"},
                      {"fork", false, true, false, "Isolated draft"}, {"both", true, true, false, "Busy isolated"},
                      {"none", false, false, false, "Plain draft"}},
                     QString("done"));
    drainEvents();
    // A tab shows one mark at a time. "both" is busy and isolated and reads "busy", so busy wins;
    // a chat with no flag set has an empty mark.
    const QStringList expected = {"busy", "done", "isolated", "busy", ""};
    const QList<AiChatTabWidget*> tabs = w.strip().tabs();
    ASSERT_EQ(tabs.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs.at(i)->leadingMark(), expected.at(i)) << i;
    EXPECT_TRUE(tabs.at(1)->isSelected());
}

TEST(AiChatHeaderWidget, NewChatWaitsForTheChatsAndTheHideButtonFollowsThePanelSide)
{
    Window w;
    w.source.loading = true;
    // Setting a field of the fake is followed by touch(), after which the header has to show the
    // new state.
    w.source.touch();
    EXPECT_EQ(w.header->newChatButton()->toolTip(), "Loading conversations");
    EXPECT_FALSE(w.header->newChatButton()->isButtonEnabled());
    // A click on the disabled button must not get through, so the count of created chats stays at
    // 0 until loading ends.
    QTest::mouseClick(w.header->newChatButton(), Qt::LeftButton);
    EXPECT_EQ(w.source.creates, 0);
    w.source.loading = false;
    w.source.touch();
    EXPECT_EQ(w.header->newChatButton()->toolTip(), "New conversation");
    QTest::mouseClick(w.header->newChatButton(), Qt::LeftButton);
    EXPECT_EQ(w.source.creates, 1);

    auto* right = qobject_cast<IdeSidebarToggleButton*>(w.header->hideButton());
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->icon()->side(), IdeSidebarToggleSide::Right);
    // The widgets may sit in different parents, so their positions are compared in the header's
    // own coordinates. On the right side the hide button comes after the history button, on the
    // left before the tab strip.
    EXPECT_GT(right->mapTo(w.header, QPoint()).x(), w.header->historyButton()->mapTo(w.header, QPoint()).x());
    w.source.onLeft = true;
    w.source.touch();
    drainEvents();
    // Fetched again after the side has changed, since the earlier pointer need not survive the
    // move.
    auto* left = qobject_cast<IdeSidebarToggleButton*>(w.header->hideButton());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->icon()->side(), IdeSidebarToggleSide::Left);
    EXPECT_LT(left->mapTo(w.header, QPoint()).x(), w.strip().mapTo(w.header, QPoint()).x());
    EXPECT_EQ(left->toolTip(), "Hide AI assistant");
    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(w.source.panelToggles, 1);
}

TEST(AiAgentModeSwitchToast, ShowsTheNoticeAndLetsClicksThroughWithoutOne)
{
    FakeChatHeaderSource source;
    AiAgentModeSwitchToast toast(source);
    toast.resize(400, 40);
    toast.show();
    EXPECT_FALSE(toast.isShowingNotice());
    // With this attribute mouse events go to the widgets beneath, so an idle toast does not block
    // what it covers.
    EXPECT_TRUE(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
    // A missing notice and an empty one both count as no notice.
    for (const std::optional<QString>& blank : {std::optional<QString>(), std::optional<QString>("")}) {
        source.modeNotice = blank;
        source.touch();
        EXPECT_FALSE(toast.isShowingNotice());
    }
    source.modeNotice = "Switched to Plan mode";
    source.touch();
    EXPECT_TRUE(toast.isShowingNotice());
    EXPECT_FALSE(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(toast.textLabel()->text(), "Switched to Plan mode");
    source.modeNotice.reset();
    source.touch();
    // Two states part here: the toast stops counting as showing and lets clicks through at once,
    // while the last text is kept for the fade.
    EXPECT_FALSE(toast.isShowingNotice());
    EXPECT_TRUE(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(toast.shownNotice(), QString("Switched to Plan mode")) << "the text stays while it fades out";
}

// --- The history menu ----------------------------------------------------------

ChatSessionModel chat(const QString& id, const QString& title, const QDateTime& created, bool pinned = false)
{
    // lastMessageAt stays unset, so a chat made here counts as one without messages until a test
    // sets it.
    ChatSessionModel made;
    made.uid = id;
    made.title = title;
    made.createdAt = created;
    made.isPinned = pinned;
    return made;
}

// Adds a fixed clock, 5 March 2026 at 15:07 UTC. The clock is declared before the scope that is
// built from it, so the scope ends first on destruction.
struct Menu : Window {
    FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(15, 7), Qt::UTC)};
    FakeClockScope clockScope{clock};

    OrvaneModalRoute* open()
    {
        header->openHistoryMenu();
        drainEvents();
        return header->historyMenu();
    }
    // Looked up in the open route on each call, so no pointer to a closed menu is kept; null when
    // no menu is open.
    AiChatHistoryMenuWidget* menu()
    {
        return header->historyMenu() ? header->historyMenu()->findChild<AiChatHistoryMenuWidget*>() : nullptr;
    }
};

TEST(AiChatHistoryMenu, ListsTheStoredChatsOrSaysThereAreNone)
{
    Menu m;
    ASSERT_NE(m.open(), nullptr);
    ASSERT_NE(m.menu(), nullptr);
    EXPECT_TRUE(m.menu()->emptyLabel()->isVisible());
    EXPECT_EQ(m.menu()->emptyLabel()->text(), "No conversations yet");

    const QDateTime created(QDate(2025, 12, 31), QTime(9, 41), Qt::UTC);
    ChatSessionModel talked = chat("t", "Talked", created);
    talked.lastMessageAt = QDateTime(QDate(2026, 3, 5), QTime(9, 41), Qt::UTC);
    talked.isFavorite = true;
    // The menu stays open from the empty state on, so the rows have to appear in a menu that is
    // already shown. The expected order p, t, q is the order of this list.
    m.source.history = {chat("p", "Pinned", created, true), talked, chat("q", "Quiet", created)};
    m.source.busy.insert("t");
    m.source.touch();
    drainEvents();
    const QList<AiChatHistoryRow*> rows = m.menu()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(m.menu()->emptyLabel()->isVisible());
    EXPECT_EQ(rows.at(0)->chat().uid, "p");
    EXPECT_EQ(rows.at(1)->statusMark(), "busy");
    // "q" has no messages and is not busy, which reads as done.
    EXPECT_EQ(rows.at(2)->statusMark(), "done");
    // A chat without messages is dated by its creation.
    EXPECT_EQ(rows.at(1)->dateLabel()->text(), AiChatTimestampHelper::formatCompactLocalDate(*talked.lastMessageAt));
    // The expected texts come from the formatting helper, so these checks pin which date is chosen
    // and not how it is written: 5 March 2026 for "t", 31 December 2025 for "q".
    EXPECT_EQ(rows.at(2)->dateLabel()->text(), AiChatTimestampHelper::formatCompactLocalDate(created));
    EXPECT_EQ(rows.at(2)->dateLabel()->toolTip(), AiChatTimestampHelper::formatLocalDateTime(created));

    // A re-sort keeps each chat's row.
    AiChatHistoryRow* quiet = rows.at(2);
    // Turns p, t, q into q, p, t, so each chat changes its place.
    m.source.history = {m.source.history.at(2), m.source.history.at(0), m.source.history.at(1)};
    m.source.touch();
    drainEvents();
    // Compares pointers: a row rebuilt with the same content would fail.
    EXPECT_EQ(m.menu()->rows().first(), quiet);
    m.open()->pop();
    drainEvents();
}

TEST(AiChatHistoryMenu, RowActionsRenameOnlyChangedTitlesAndSelectAfterClosing)
{
    Menu m;
    m.source.history = {chat("a", "Alpha", QDateTime(QDate(2026, 1, 12), QTime(8, 0), Qt::UTC))};
    OrvaneModalRoute* route = m.open();
    ASSERT_NE(route, nullptr);
    AiChatHistoryRow* row = m.menu()->rows().at(0);
    // "Alpha" is unchanged and two spaces are blank, so neither is written; " Alpha 2 " is trimmed
    // and is the single rename expected below.
    for (const QString& typed : {QString("Alpha"), QString("  "), QString(" Alpha 2 ")}) {
        row->startRename();
        drainEvents();
        // The field is asked for again in each round, because a commit ends the rename and with it
        // the use of the old field.
        ASSERT_NE(row->renameField(), nullptr);
        row->renameField()->field()->lineEdit()->setText(typed);
        row->renameField()->commit();
        drainEvents();
    }
    EXPECT_EQ(m.source.renames, (QList<QPair<QString, QString>>{{"a", "Alpha 2"}}));

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(m.source.selects.isEmpty()) << "the chat switch waits for the popup to close";
    // The popup finishes closing while events run, and just then is the chat selected.
    drainEvents();
    EXPECT_EQ(m.header->historyMenu(), nullptr);
    EXPECT_EQ(m.source.selects, QStringList{"a"});
}

TEST(AiChatHistoryMenu, DeleteAsksAndClosesTheMenuFirst)
{
    for (const bool confirm : {false, true}) {
        // A fresh window and menu for each answer, so the delete of one round cannot show up in
        // the other.
        Menu m;
        m.source.history = {chat("a", "Alpha", QDateTime(QDate(2026, 1, 12), QTime(8, 0), Qt::UTC))};
        OrvaneModalRoute* menuRoute = m.open();
        ASSERT_NE(menuRoute, nullptr);
        m.menu()->rows().at(0)->setInputs(m.source.history.at(0), false, false);
        drainEvents();
        QTest::mouseMove(m.menu()->rows().at(0));
        m.menu()->rows().at(0)->action("delete")->click();
        drainEvents();
        OrvaneModalRoute* dialog = OrvaneModalRoute::topOf(&m.widget);
        ASSERT_NE(dialog, nullptr);
        // The top route must be a new one: the question is stacked over the menu and does not
        // replace it.
        ASSERT_NE(dialog, menuRoute);
        bool sawMessage = false;
        // The label text may hold markup and escaped quotes, so it is turned into plain text
        // before it is compared.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            sawMessage |= QTextDocumentFragment::fromHtml(label->text()).toPlainText() ==
                          "Delete \"Alpha\" and all of its messages?";
        EXPECT_TRUE(sawMessage);
        // An empty QVariant is a dismissal without an answer and has to count as a no.
        dialog->pop(confirm ? QVariant(true) : QVariant());
        drainEvents();
        // Confirming closes the menu along with the delete; after a refusal the menu is still open
        // and nothing is deleted.
        EXPECT_EQ(m.header->historyMenu() == nullptr, confirm);
        EXPECT_EQ(m.source.deletes, confirm ? QStringList{"a"} : QStringList{});
        // After a refusal the menu is still up, so it is closed by hand before the window goes
        // away.
        if (!confirm)
            m.header->historyMenu()->pop();
        drainEvents();
    }
}

} // namespace
