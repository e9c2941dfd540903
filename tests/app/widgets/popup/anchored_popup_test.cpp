/*
 * Opens popups beside a button in a real, active window and checks where they land, how tall they
 * grow and what the awaiting caller gets back. A test builds a Window, opens a popup on its anchor
 * and drains events so that the route exists and is laid out; topOf then finds the route for the
 * tests that only hold the task. Popping or dismissing the route lets the task from show finish,
 * so runTask reads the answer only after that. A dismissal and a hidden anchor both end in an
 * invalid QVariant.
 */
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/popup/popup_search_field.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Window {
    Window()
    {
        widget.resize(1024, 768);
        anchor = new QPushButton(QStringLiteral("Model"), &widget);
        // The expected geometry follows from these numbers: the bottom edge is 100 + 32 = 132, and
        // the 8 px gap puts the popup's top at 140, with its left edge at the anchor's 200.
        anchor->setGeometry(200, 100, 80, 32);
        widget.show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // Escape case depends on this activation.
        QApplication::setActiveWindow(&widget);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        drainEvents();
    }
    QWidget widget;
    QPushButton* anchor = nullptr;
};

QWidget* panelOf(int height)
{
    auto* body = new QWidget;
    body->setFixedHeight(height);
    return new OrvanePopupPanel(body, 320.0);
}

TEST(AnchoredPopupHelper, OpensBesideTheAnchorAndAnswersWhatItIsPoppedWith)
{
    Window window;
    AnchoredPopupOptions options;
    options.width = 320;
    options.maxHeight = 400;
    QCoro::Task<QVariant> answer = AnchoredPopupHelper::show(
        window.anchor, [](OrvaneModalRoute&) { return panelOf(150); }, options);
    drainEvents();
    OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window.widget);
    ASSERT_NE(route, nullptr);
    // 92 px above the anchor: below it, 8 px under its bottom edge.
    EXPECT_EQ(route->content()->geometry(), QRect(200, 140, 320, 150 + 4));
    route->pop(QStringLiteral("Orvane Deep"));
    EXPECT_EQ(runTask(std::move(answer)), QVariant(QStringLiteral("Orvane Deep")));

    // Taller content is held to the popup's maximum height.
    OrvaneModalRoute* tall = AnchoredPopupHelper::open(window.anchor, [](OrvaneModalRoute&) { return panelOf(900); },
                                                       options);
    drainEvents();
    // The 900 px body is cut to maxHeight, while the 150 px body above kept its own height plus 4
    // px.
    EXPECT_EQ(tall->content()->height(), 400);
    tall->pop();
    drainEvents();
}

TEST(AnchoredPopupHelper, DismissalsAndUnplacedAnchorsAnswerNothing)
{
    Window window;
    for (const bool viaEscape : {true, false}) {
        QCoro::Task<QVariant> answer = AnchoredPopupHelper::show(
            window.anchor,
            [](OrvaneModalRoute&) {
                return new OrvanePopupPanel(new PopupSearchField(QStringLiteral("Search models"), {}), 320.0);
            },
            {});
        drainEvents();
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window.widget);
        ASSERT_NE(route, nullptr);
        if (viaEscape) {
            // The search field has the focus; Escape still closes.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(OrvaneModalRoute::of(focus), route);
            QTest::keyClick(focus, Qt::Key_Escape);
        } else {
            // The click goes to the route itself, at a point well away from the anchor, so it
            // counts as a click outside the popup.
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(900, 700));
        }
        EXPECT_FALSE(runTask(std::move(answer)).isValid());
    }

    window.anchor->hide();
    bool built = false;
    QCoro::Task<QVariant> hidden = AnchoredPopupHelper::show(
        window.anchor,
        [&](OrvaneModalRoute&) {
            // Records that the builder ran; for a hidden anchor it must not run, and no route may
            // be left on the window.
            built = true;
            return new QLabel;
        },
        {});
    EXPECT_FALSE(runTask(std::move(hidden)).isValid());
    EXPECT_FALSE(built);
    EXPECT_EQ(OrvaneModalRoute::topOf(&window.widget), nullptr);
}

} // namespace
