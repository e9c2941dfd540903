/*
 * Tests the shared dialog parts in real windows: the shell with its size and close rules, the
 * confirm and input dialogs, and the modal route that carries them. A route is opened over a
 * window and holds the dialog as its content; buttons, keys or a click on the barrier close it,
 * and the closing delivers the answer to the waiting task. Opening and closing both finish in the
 * event loop, so events are drained before the next look at the window. Most checks depend on
 * keyboard focus and therefore need an active window.
 */
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include "support/coro_test.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A shown, active 1000 x 700 window.
struct Window {
    Window()
    {
        widget.resize(1000, 700);
        widget.show();
        QApplication::setActiveWindow(&widget);
        // Focus and shortcuts work only in an active window, so the wait comes before anything is
        // opened.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        drainEvents();
    }
    // Null when no dialog is open, which the tests use to check that one has closed completely.
    OrvaneModalRoute* top() const { return OrvaneModalRoute::topOf(&widget); }
    QWidget widget;
};

// Keys go where a user's would, to the focused widget. A dialog without one, for example with
// nothing but a label and a disabled button, gets them through its content.
QWidget* focusedOrContent(OrvaneModalRoute* route)
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : route->content();
}

void pressEscape(OrvaneModalRoute* route)
{
    QTest::keyClick(focusedOrContent(route), Qt::Key_Escape);
}

TEST(OrvaneDialogShell, HeightLimit)
{
    struct Row {
        const char* name;
        std::optional<double> maxHeight;
        bool scrollable;
        double limit;
    };
    // Worked out for a height of 700: 700 × 0.9 = 630 when scrollable and 700 − 48 = 652
    // otherwise. A request is then held between 0 and that limit, so 900 becomes 652, 300 stays
    // and −5 becomes 0.
    const Row rows[] = {
        {"scrollable: 0.9 of the window", std::nullopt, true, 630},
        {"otherwise the window less 48", std::nullopt, false, 652},
        {"a larger request is cut to the limit", 900.0, false, 652},
        {"a smaller one is kept", 300.0, true, 300},
        {"a negative one becomes 0", -5.0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(OrvaneDialogShell::maxHeightFor(700, 0, row.maxHeight, row.scrollable), row.limit);
    }

    // Tall bodies in a real window of height 700.
    for (const bool scrollable : {false, true}) {
        SCOPED_TRACE(scrollable ? "scrollable" : "not scrollable");
        Window window;
        OrvaneModalRoute* route = openAppDialog(&window.widget, [scrollable](OrvaneModalRoute&) {
            auto* tall = new QWidget;
            // Taller than both limits, so the height measured below is the limit and not the
            // natural size of the body.
            tall->setFixedHeight(2000);
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Tall");
            config.scrollable = scrollable;
            return new OrvaneDialogShell(config, tall);
        });
        drainEvents();
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->content()->height(), scrollable ? 630 : 652);
        // No width was configured, so this is the shell's default.
        EXPECT_EQ(route->content()->width(), 400);
        route->pop();
        drainEvents();
    }
}

TEST(OrvaneConfirmDialog, OnlyTheConfirmButtonSaysYes)
{
    using Act = std::function<void(OrvaneModalRoute*)>;
    // Builds an action that finds a button by its object name in the open route and clicks it. The
    // name is captured as a pointer, which is fine for the string literals used here.
    const auto button = [](const char* name) {
        return Act([name](OrvaneModalRoute* route) {
            route->findChild<QPushButton*>(QString::fromLatin1(name))->click();
        });
    };
    // Every way to close the dialog with the answer it must give. The barrier click goes to the
    // route itself, near its corner and away from the dialog in the middle.
    const QList<std::tuple<const char*, Act, bool>> ways = {
        {"confirm", button("orvane.dialogConfirm"), true},
        {"cancel", button("orvane.dialogCancel"), false},
        {"close button", button("orvane.dialogCloseButton"), false},
        {"Escape", Act(&pressEscape), false},
        {"barrier", Act([](OrvaneModalRoute* route) { QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5)); }),
         false},
    };
    for (const auto& [name, act, expected] : ways) {
        SCOPED_TRACE(name);
        // A new window for each way, so no focus or open route is carried over from the row
        // before.
        Window window;
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Delete project?");
        options.message = QStringLiteral("This cannot be undone.");
        options.confirmLabel = QStringLiteral("Delete");
        options.tone = OrvaneDialogTone::Destructive;
        // The task is kept while the dialog is used, and its result is read after the action has
        // closed it.
        QCoro::Task<bool> answer = showOrvaneConfirmDialog(&window.widget, options);
        drainEvents();
        OrvaneModalRoute* route = window.top();
        ASSERT_NE(route, nullptr);
        act(route);
        EXPECT_EQ(runTask(std::move(answer)), expected);
        drainEvents();
        EXPECT_EQ(window.top(), nullptr);
    }
}

TEST(OrvaneConfirmDialog, WithCancelAsDefaultAStrayKeyAnswersNo)
{
    // All three keys press or could confirm a focused button, so each is tried on a dialog of its
    // own.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        Window window;
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Delete project");
        options.message = QStringLiteral("Delete \"Shop\"? This cannot be undone.");
        options.confirmLabel = QStringLiteral("Delete");
        options.tone = OrvaneDialogTone::Destructive;
        options.cancelIsDefault = true;
        QCoro::Task<bool> answer = showOrvaneConfirmDialog(&window.widget, options);
        drainEvents();
        OrvaneModalRoute* route = window.top();
        ASSERT_NE(route, nullptr);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // With cancelIsDefault the focus starts on the cancel button. The key is sent to this
        // widget, so its place decides the answer.
        EXPECT_EQ(focus->objectName(), QStringLiteral("orvane.dialogCancel"));
        QTest::keyClick(focus, key);
        EXPECT_FALSE(runTask(std::move(answer)));
        drainEvents();
        EXPECT_EQ(window.top(), nullptr);
    }
}

TEST(OrvaneConfirmDialog, OneDialogOfAKind)
{
    // A second close request while the quit dialog is open: no second dialog.
    Window window;
    ConfirmDialogOptions quit;
    quit.title = QStringLiteral("Close Orvane Rezidez?");
    quit.message = QStringLiteral("Are you sure you want to close the app?");
    quit.confirmLabel = QStringLiteral("Yes");
    quit.cancelLabel = QStringLiteral("No");
    quit.routeName = OrvaneModalRoute::workspaceExitRouteName;
    // Marks dialogs as the same kind; a second one with this key is refused while the first is
    // open.
    quit.kindKey = QStringLiteral("quit");

    QCoro::Task<bool> first = showOrvaneConfirmDialog(&window.widget, quit);
    drainEvents();
    EXPECT_EQ(OrvaneModalRoute::openCount(OrvaneModalRoute::workspaceExitRouteName), 1);
    // Nobody answers this dialog, so the task can end only because the request was refused, and a
    // refusal counts as "no".
    EXPECT_FALSE(runTask(showOrvaneConfirmDialog(&window.widget, quit))); // returns at once
    EXPECT_EQ(OrvaneModalRoute::openRoutes(&window.widget).size(), 1);
    // The call that returns the route signals the same refusal with a null pointer, so its callers
    // have to check for it.
    EXPECT_EQ(openOrvaneConfirmDialog(&window.widget, quit), nullptr);

    // Other kinds still open on top.
    ConfirmDialogOptions other = quit;
    // Without a key the dialog belongs to no kind and may open beside the others. The route name
    // is cleared too, so it does not add to the count of exit dialogs.
    other.kindKey.clear();
    other.routeName.clear();
    OrvaneModalRoute* unrelated = openOrvaneConfirmDialog(&window.widget, other);
    ASSERT_NE(unrelated, nullptr);
    // Closes the upper dialog with true. The quit dialog below must stay open and unanswered,
    // since its own button is clicked next.
    unrelated->pop(true);
    drainEvents();

    window.top()->findChild<QPushButton*>(QStringLiteral("orvane.dialogConfirm"))->click();
    // True comes from the dialog's own button, so neither the refused requests nor the unrelated
    // dialog's answer reached this task.
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_EQ(OrvaneModalRoute::openCount(OrvaneModalRoute::workspaceExitRouteName), 0);
    // Once closed, the kind may open again.
    OrvaneModalRoute* again = openOrvaneConfirmDialog(&window.widget, quit);
    ASSERT_NE(again, nullptr);
    again->pop();
    drainEvents();
}

TEST(OrvaneConfirmDialog, LayoutByTone)
{
    Window window;
    ConfirmDialogOptions options;
    options.title = QStringLiteral("AI is still working");
    options.message = QStringLiteral("Orvane AI is still responding.");
    options.confirmLabel = QStringLiteral("Quit anyway");
    options.tone = OrvaneDialogTone::Warning;
    OrvaneModalRoute* warning = openOrvaneConfirmDialog(&window.widget, options);
    drainEvents();
    // The warning tone puts the message in a callout, the neutral tone in a plain label. The same
    // options are used twice to show the difference.
    EXPECT_NE(warning->findChild<QWidget*>(QStringLiteral("orvane.warningCallout")), nullptr);
    auto* cancel = warning->findChild<QPushButton*>(QStringLiteral("orvane.dialogCancel"));
    auto* confirm = warning->findChild<QPushButton*>(QStringLiteral("orvane.dialogConfirm"));
    // Right-aligned, 10 px apart, 20 px from the right edge.
    EXPECT_EQ(confirm->x() - (cancel->x() + cancel->width()), 10);
    EXPECT_EQ(confirm->parentWidget()->width() - (confirm->x() + confirm->width()), 20);
    // Enter has no binding: the dialog stays.
    QTest::keyClick(focusedOrContent(warning), Qt::Key_Return);
    drainEvents();
    // A destructive or warning action must not be confirmed by a stray Enter; it takes a button.
    EXPECT_TRUE(warning->isOpen());
    warning->pop();
    drainEvents();

    options.tone = OrvaneDialogTone::Neutral;
    OrvaneModalRoute* neutral = openOrvaneConfirmDialog(&window.widget, options);
    drainEvents();
    EXPECT_EQ(neutral->findChild<QWidget*>(QStringLiteral("orvane.warningCallout")), nullptr);
    EXPECT_NE(neutral->findChild<QLabel*>(QStringLiteral("orvane.dialogMessage")), nullptr);
    neutral->pop();
    drainEvents();
}

// Title, subtitle and message read the text size again when the window is
// resized, as every size of the kit follows the window height.
TEST(OrvaneDialogShell, TextsFollowTheWindowHeight)
{
    Window window;
    // Puts the test window's height in place of the usual source. The function holds a reference
    // to a local variable, so it is removed again at the end, before the window is destroyed.
    CustomTextSize::setHeightSource([&window] { return double(window.widget.height()); });
    OrvaneModalRoute* shell = openAppDialog(&window.widget, [](OrvaneModalRoute&) {
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("Delete project");
        config.subtitle = QStringLiteral("This cannot be undone");
        return new OrvaneDialogShell(config, new QWidget);
    });
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Quit");
    options.message = QStringLiteral("The files stay on this computer.");
    OrvaneModalRoute* confirm = openOrvaneConfirmDialog(&window.widget, options);
    drainEvents();
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(confirm, nullptr);

    struct Text {
        OrvaneModalRoute* route;
        const char* name;
        // A function and not a number, so the expected size is worked out anew at each check and
        // follows the current height.
        double (*size)();
    };
    const Text texts[] = {{shell, "orvane.dialogTitle", &CustomTextSize::size16},
                          {shell, "orvane.dialogSubtitle", &CustomTextSize::size12},
                          {confirm, "orvane.dialogMessage", &CustomTextSize::size13}};
    auto shownSize = [](const Text& text) {
        const QLabel* label = text.route->findChild<QLabel*>(QString::fromLatin1(text.name));
        // A missing label gives −1, which equals no real size, so the check fails with the label's
        // name and does not crash.
        return label ? QFontInfo(label->font()).pixelSize() : -1;
    };
    for (const Text& text : texts)
        EXPECT_EQ(shownSize(text), qRound(text.size())) << text.name << " at 700";

    window.widget.resize(1000, 1000);
    drainEvents();
    for (const Text& text : texts)
        EXPECT_EQ(shownSize(text), qRound(text.size())) << text.name << " at 1000";
    // The loop compares labels with the same functions they take their size from, so it would also
    // pass if neither of them scaled. One fixed value, 18 pixels for size16 at a height of 1000,
    // rules that out.
    EXPECT_EQ(shownSize(texts[0]), 18);

    confirm->pop();
    shell->pop();
    drainEvents();
    // An empty function takes the test's source away, so the next test does not read a window that
    // no longer exists.
    CustomTextSize::setHeightSource({});
}

TEST(OrvaneDialogShell, CloseButtonRules)
{
    Window window;
    int closes = 0;
    OrvaneModalRoute* route = openAppDialog(&window.widget, [&](OrvaneModalRoute&) {
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("Busy");
        // Disables the button alone. The key is governed by closeOnEscape, which keeps its default
        // here.
        config.closeEnabled = false;
        return new OrvaneDialogShell(config, new QLabel(QStringLiteral("Working")));
    });
    drainEvents();
    auto* close = route->findChild<DialogCloseButton*>();
    EXPECT_FALSE(close->isEnabled());
    // A disabled button has no tooltip; the enabled one further down says "Close".
    EXPECT_TRUE(close->toolTip().isEmpty());
    EXPECT_EQ(route->findChild<QWidget*>(QStringLiteral("orvane.dialogShell"))->findChildren<QPushButton*>().size(), 1);
    pressEscape(route); // Escape still closes
    EXPECT_FALSE(route->isOpen());
    drainEvents();

    OrvaneModalRoute* decides = openAppDialog(&window.widget, [&](OrvaneModalRoute&) {
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("Unsaved");
        // Takes over what the close button does. The shell calls it and leaves the dialog open, so
        // the callback itself has to close the route when it wants that.
        config.onClose = [&] { ++closes; };
        return new OrvaneDialogShell(config, new QLabel(QStringLiteral("Save first?")));
    });
    drainEvents();
    decides->findChild<DialogCloseButton*>()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(decides->isOpen());
    EXPECT_EQ(decides->findChild<DialogCloseButton*>()->toolTip(), QStringLiteral("Close"));
    decides->pop();
    drainEvents();

    // Escape switched off in both places leaves the dialog open.
    AppDialogOptions sticky;
    // Both the route and the shell have a setting for Escape. Here both are off, and the barrier
    // too, which leaves pop() as the way to close it.
    sticky.closeOnEscape = false;
    sticky.barrierDismissible = false;
    OrvaneModalRoute* stays = openAppDialog(&window.widget, [](OrvaneModalRoute&) {
        OrvaneDialogShellConfig config;
        config.title = QStringLiteral("Installing");
        config.closeOnEscape = false;
        config.showCloseButton = false;
        return new OrvaneDialogShell(config, new QLabel(QStringLiteral("Please wait")));
    }, sticky);
    drainEvents();
    pressEscape(stays);
    QTest::mouseClick(stays, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(stays->isOpen());
    EXPECT_EQ(stays->findChild<DialogCloseButton*>(), nullptr);
    stays->pop();
    drainEvents();
}

TEST(OrvaneInputDialog, AnswersTheTrimmedTextOrNothing)
{
    // The third value chooses between the button and Enter. A blank text gives an answer that is
    // present but empty, unlike a dismissed dialog, which gives none.
    const QList<std::tuple<const char*, QString, bool, std::optional<QString>>> rows = {
        {"Enter trims", QStringLiteral("  orders  "), false, QStringLiteral("orders")},
        {"a blank text is empty", QStringLiteral("   "), false, QString()},
        {"the button too", QStringLiteral(" app "), true, QStringLiteral("app")},
    };
    for (const auto& [name, typed, viaButton, expected] : rows) {
        SCOPED_TRACE(name);
        Window window;
        InputDialogOptions options{QStringLiteral("Rename"), QStringLiteral("New name"), QStringLiteral("Save")};
        QCoro::Task<std::optional<QString>> answer = showOrvaneInputDialog(&window.widget, options);
        drainEvents();
        OrvaneModalRoute* route = window.top();
        auto* field = route->findChild<OrvaneTextField*>(QStringLiteral("orvane.inputDialogField"));
        // The field has the focus from the start, so a user can type at once without clicking into
        // it.
        ASSERT_TRUE(field->editor()->hasFocus());
        QTest::keyClicks(field->editor(), typed);
        if (viaButton)
            route->findChild<QPushButton*>(QStringLiteral("orvane.dialogConfirm"))->click();
        else
            QTest::keyClick(field->editor(), Qt::Key_Return);
        EXPECT_EQ(runTask(std::move(answer)), expected);
    }
    Window window;
    QCoro::Task<std::optional<QString>> dismissed =
        showOrvaneInputDialog(&window.widget, {QStringLiteral("Rename"), QString(), QStringLiteral("Save")});
    drainEvents();
    pressEscape(window.top());
    // Escape means "no answer". Callers have to tell this apart from an empty text, which the user
    // did confirm.
    EXPECT_EQ(runTask(std::move(dismissed)), std::nullopt);
}

TEST(OrvaneModalRoute, KeepsInputAndFocusInsideAndGivesFocusBack)
{
    Window window;
    auto* editor = new QLineEdit(&window.widget);
    editor->show();
    int saves = 0;
    // A shortcut like this applies to its whole window. The dialog lies in that same window, so
    // the route has to hold the keys back itself.
    auto* save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), &window.widget);
    QObject::connect(save, &QShortcut::activated, [&] { ++saves; });
    editor->setFocus();
    drainEvents();

    OrvaneModalRoute* route = openOrvaneConfirmDialog(&window.widget, {QStringLiteral("Sure?"), QString(),
                                                                      QStringLiteral("Yes")});
    drainEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The focus has moved from the editor into the dialog, and of() finds the route that a widget
    // belongs to.
    EXPECT_EQ(OrvaneModalRoute::of(focus), route);
    QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S is pressed inside the dialog and must not set off the window's shortcut behind it.
    EXPECT_EQ(saves, 0);
    editor->setFocus(); // something behind asks for focus: it goes back in
    drainEvents();
    EXPECT_EQ(OrvaneModalRoute::of(QApplication::focusWidget()), route);
    // Tab stays inside the dialog.
    for (int i = 0; i < 4; ++i) {
        // Four presses are more than the close, cancel and confirm buttons together, so the focus
        // has to come round and not run out into the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(OrvaneModalRoute::of(QApplication::focusWidget()), route);
    }

    route->pop();
    drainEvents();
    // The focus returns to the widget that had it before the dialog opened.
    EXPECT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    // The same keys work again, and the count is 1 and not 2: the press made during the dialog was
    // dropped, not saved up.
    EXPECT_EQ(saves, 1);
}

} // namespace
