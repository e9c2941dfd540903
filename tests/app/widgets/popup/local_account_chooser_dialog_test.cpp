/*
 * Drives the account chooser as a user would, by opening it over a shown window, typing into or
 * clicking its widgets, and then reading the outcome from a started task. The task's handle stays
 * empty while the dialog is open, so has_value() tells closed from open, and the optional choice
 * inside tells chosen from cancelled. Two tests go through choose(), which yields that choice; the
 * other uses open() with popResult() and turns the raw result into a choice with choiceOf().
 * Events are drained after opening and after clicking so that queued widget and coroutine work is
 * done before the checks.
 */
#include "widgets/popup/local_account_chooser_dialog.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/start_task.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;

// A shown window the chooser opens over.
struct ChooserWindow {
    ChooserWindow()
    {
        widget.resize(1000, 700);
        widget.show();
        QApplication::setActiveWindow(&widget);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
        drainEvents();
    }
    QWidget widget;
};

QPushButton* buttonOf(OrvaneModalRoute* route, const char* name)
{
    return route->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The chooser is the kit's modal dialog inside the window, not a window of its own.
TEST(LocalAccountChooserDialog, OpensAsTheKitsModalDialogOverTheWindow)
{
    ChooserWindow window;
    // The second candidate has no display name, so its button shows the address on both lines.
    const QList<GoogleAccountCandidate> known = {{"ann@example.com", "Ann"}, {"bob@example.com", ""}};
    auto answer = startTask(LocalAccountChooserDialog::choose(&window.widget, known));
    drainEvents();
    OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window.widget);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->window(), &window.widget);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<LocalAccountChooserDialog*>(top), nullptr) << "no window of its own";
    // The refused second opening leaves the first chooser untouched: the click further down still
    // completes its answer.
    EXPECT_EQ(LocalAccountChooserDialog::open(&window.widget, known), nullptr) << "one chooser at a time";

    const QList<QPushButton*> accounts = route->findChildren<QPushButton*>("knownAccount");
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts.at(1)->text(), "bob@example.com\nbob@example.com");
    accounts.at(0)->click();
    drainEvents();
    ASSERT_TRUE(answer->has_value());
    ASSERT_TRUE(answer->value());
    EXPECT_EQ(answer->value()->email, "ann@example.com");
    EXPECT_EQ(answer->value()->displayName, "Ann");
}

// A new account needs an address of e-mail shape; without a typed name it
// takes the address's local part.
TEST(LocalAccountChooserDialog, ANewAccountNeedsAnAddressAndNamesItselfAfterIt)
{
    struct Case {
        const char* email;
        const char* name;
        std::optional<GoogleAccountChoice> choice;
    };
    const Case cases[] = {
        {"not an address", "Cy", std::nullopt},
        {"  Cy@Example.com ", " Cy ", GoogleAccountChoice{"Cy@Example.com", "Cy"}}, // normalised by the registry
        {"dana.lee@example.com", "", GoogleAccountChoice{"dana.lee@example.com", "dana.lee"}},
        {"eve@example.com", "   ", GoogleAccountChoice{"eve@example.com", "eve"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        ChooserWindow window;
        OrvaneModalRoute* route = LocalAccountChooserDialog::open(&window.widget, {});
        ASSERT_NE(route, nullptr);
        // The wait for the result starts before anything is clicked, so it is already in place
        // when the route pops.
        auto answer = startTask(OrvaneModalRoute::popResult(route));
        drainEvents();
        auto* body = route->findChild<LocalAccountChooserDialog*>();
        ASSERT_NE(body, nullptr);
        body->emailField()->setText(QString::fromUtf8(c.email));
        body->nameField()->setText(QString::fromUtf8(c.name));
        buttonOf(route, "continue")->click();
        drainEvents();
        if (!c.choice) {
            EXPECT_FALSE(answer->has_value()) << "the dialog stays open";
            EXPECT_FALSE(body->errorLabel()->isHidden());
            EXPECT_EQ(body->errorLabel()->text(), "Enter a valid e-mail address.");
            // The dialog grew to show it whole, above its buttons.
            QLabel* error = body->errorLabel();
            // visibleRegion() leaves out what parent widgets cut off, so it has the label's full
            // size only when no part is hidden.
            const QRect shown = error->visibleRegion().boundingRect();
            EXPECT_EQ(shown.size(), error->size()) << "the error is clipped";
            // The label's bottom edge and the button's top edge are both mapped to the window,
            // which makes them comparable whatever their parents are.
            const int errorBottom = error->mapTo(&window.widget, QPoint(0, error->height())).y();
            EXPECT_LE(errorBottom, buttonOf(route, "continue")->mapTo(&window.widget, QPoint(0, 0)).y());
            // A refused address leaves the route open and its task waiting, so the route is popped
            // by hand before the window goes out of scope.
            route->pop(QVariant());
            drainEvents();
            continue;
        }
        ASSERT_TRUE(answer->has_value());
        // The first star reaches the optional that the task fills, the second the popped value
        // inside it.
        const std::optional<GoogleAccountChoice> chosen = LocalAccountChooserDialog::choiceOf(**answer);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->email, c.choice->email);
        EXPECT_EQ(chosen->displayName, c.choice->displayName);
    }
}

TEST(LocalAccountChooserDialog, CancelAndEscapeChooseNothing)
{
    ChooserWindow window;
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        auto answer = startTask(LocalAccountChooserDialog::choose(&window.widget, {{"ann@example.com", "Ann"}}));
        drainEvents();
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window.widget);
        ASSERT_NE(route, nullptr);
        if (escape)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : route->content(), Qt::Key_Escape);
        else
            buttonOf(route, "cancel")->click();
        drainEvents();
        ASSERT_TRUE(answer->has_value());
        EXPECT_FALSE(answer->value());
    }
}

} // namespace
