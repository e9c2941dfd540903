/*
 * Drives the app's screens with presses and clicks and reads back what they show. The acting steps
 * poll through RoadWalk::waitFor, judge navigation by its list of page routes, and return an empty
 * string on success or a sentence on failure. The two text readers look at visible widgets only,
 * and the failure sentences quote them. Signing out is built on the profile menu step, so a
 * failure there is passed on unchanged.
 */
#include "road_screens.h"

#include "road_walk.h"

#include "infra/navigation_service/app_routes.h"
#include "view/account_banned_view/account_banned_view.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace road {

// Collects the texts of visible labels and buttons below `root`, not of `root` itself, each cut to
// 200 characters to keep failure messages readable. No root gives an empty string.
QString textsOn(QWidget* root)
{
    QStringList texts;
    if (!root)
        return {};
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts << label->text().left(200);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
            texts << button->text().left(200);
    }
    return texts.join(QStringLiteral(" | "));
}

// Searches the full texts, so it can find words that textsOn cuts off. The match is a
// case-sensitive part of one widget's text; a sentence split over two labels is not found.
bool showsText(QWidget* root, const QString& text)
{
    if (!root)
        return false;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().contains(text))
            return true;
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text().contains(text))
            return true;
    }
    return false;
}

// Takes a fixed pointer, so `control` must outlive the wait. For a control whose screen may be
// rebuilt meanwhile, pressFound looks it up anew.
QString openScreen(RoadWalk& walk, QWidget* control, const QString& route)
{
    if (!control)
        return QStringLiteral("no control for %1; pages: %2").arg(route, walk.pages().join(u','));
    if (!walk.waitFor([&] { return control->isVisible() && control->isEnabled(); }))
        return QStringLiteral("the control for %1 is not there to press (visible %2, enabled %3, tooltip \"%4\")")
            .arg(route)
            .arg(control->isVisible())
            .arg(control->isEnabled())
            .arg(control->toolTip());
    press(control);
    // The route must be the last in the list and a page must be on top; the route alone could be
    // there before its screen is.
    if (!walk.waitFor([&] { return !walk.pages().isEmpty() && walk.pages().last() == route && walk.topPage(); }))
        return QStringLiteral("the control did not open %1; pages: %2; shown: %3")
            .arg(route, walk.pages().join(u','), shownTexts());
    return {};
}

QString pressFound(RoadWalk& walk, const std::function<QWidget*()>& find, const QString& what)
{
    const auto ready = [&] {
        QWidget* found = find();
        return found && found->isVisible() && found->isEnabled();
    };
    // A wait can succeed and the control be gone again right after, so readiness is checked once
    // more before the press and the wait is repeated if it fails. A wait that times out ends the
    // loop at once; the limit of 100 stops endless rebuilding.
    for (int round = 0; round < 100; ++round) {
        if (!walk.waitFor(ready))
            break;
        // The wait's last round delivers events, which may have built the screen again.
        if (ready()) {
            press(find());
            return {};
        }
    }
    return QStringLiteral("no %1 to press; shown: %2").arg(what, textsOn(walk.topPage()));
}

// `pagesBefore` is the list taken before the screen was opened. The whole list is compared, so
// going back two pages instead of one fails as well.
QString leaveScreen(RoadWalk& walk, const QStringList& pagesBefore)
{
    auto* toolbar = walk.topPage() ? walk.topPage()->findChild<OrvaneDashboardSubviewToolbar*>() : nullptr;
    if (!toolbar)
        return QStringLiteral("the screen on top has no top bar with a back button; pages: ") + walk.pages().join(u',');
    click(toolbar->backButton());
    if (!walk.waitFor([&] { return walk.pages() == pagesBefore; }))
        return QStringLiteral("the back button left the pages at ") + walk.pages().join(u',');
    return {};
}

// All texts must be visible in the same round. `missing` keeps the first one absent in the latest
// round: with "A" and "B" wanted and just "A" shown, the message names "B".
QString screenSays(RoadWalk& walk, const QStringList& texts)
{
    QString missing;
    const bool all = walk.waitFor([&] {
        for (const QString& text : texts)
            if (!showsText(walk.topPage(), text)) {
                missing = text;
                return false;
            }
        return true;
    });
    if (!all)
        return QStringLiteral("the screen does not say \"%1\"; it shows: %2").arg(missing, textsOn(walk.topPage()));
    return {};
}

QString chooseFromPopup(RoadWalk& walk, const std::function<void()>& open, const QString& prefix)
{
    bool chosen = false;
    QTimer picker;
    // The timer runs before open() is called because a menu shown with exec() blocks there in its
    // own event loop; the timer still fires inside it and makes the choice.
    QObject::connect(&picker, &QTimer::timeout, &picker, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || chosen)
            return;
        for (QAction* action : menu->actions())
            if (action->text().startsWith(prefix) && action->isEnabled() && !menu->actionGeometry(action).isEmpty()) {
                // Set before the click, since the click can run events and let the timer fire
                // again, which would choose twice.
                chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
    });
    picker.start(20);
    open();
    // The popup must also have closed, so the next step's clicks do not land in it.
    const bool done = walk.waitFor([&] { return chosen && !QApplication::activePopupWidget(); });
    picker.stop();
    return done ? QString() : QStringLiteral("no menu entry \"%1\"").arg(prefix);
}

QString chooseFromProfileMenu(RoadWalk& walk, const QString& label)
{
    DashboardView* dashboard = walk.top<DashboardView>();
    DashboardProfileMenuWidget* avatar = dashboard ? dashboard->profileMenu() : nullptr;
    if (!avatar || !walk.waitFor([&] { return avatar->isVisible(); }))
        return QStringLiteral("the dashboard shows no profile button; pages: ") + walk.pages().join(u',');
    click(avatar);
    QMenu* menu = nullptr;
    if (!walk.waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }))
        return QStringLiteral("the profile button opened no menu");
    QStringList labels;
    // Matches the whole label, unlike the prefix in chooseFromPopup. When nothing matches, the
    // loop has gathered every label for the message.
    for (QAction* action : menu->actions()) {
        labels << action->text();
        if (action->text() == label) {
            click(menu, menu->actionGeometry(action).center());
            return {};
        }
    }
    // An open popup takes the mouse input, so it is closed before the failure is reported.
    menu->close();
    return QStringLiteral("the profile menu has no \"%1\": %2").arg(label, labels.join(u','));
}

QString signOut(RoadWalk& walk)
{
    if (!walk.waitFor([&] { return walk.top<DashboardView>() || walk.top<AccountBannedView>(); }))
        return QStringLiteral("neither the dashboard nor the banned screen to sign out from; pages: ") +
               walk.pages().join(u',');
    // The banned screen has its own sign-out button; the dashboard goes through the menu. A
    // non-empty `chosen` is the menu step's failure sentence, not the chosen entry.
    if (auto* banned = walk.top<AccountBannedView>())
        click(banned->signOutButton());
    else if (QString chosen = chooseFromProfileMenu(walk, QStringLiteral("Logout")); !chosen.isEmpty())
        return chosen;
    // The sign-in route must be the only page left, so no signed-in screen remains beneath it.
    if (!walk.waitFor([&] { return walk.pages() == QStringList{AppRoutes::signInView}; }))
        return QStringLiteral("no sign-in screen after signing out; pages: ") + walk.pages().join(u',');
    return {};
}

} // namespace road
