#pragma once

// Steps over the screens below the dashboard, as a user walks them: a control
// pressed until its screen is on top, what that screen says, its back button,
// the profile menu's entries and signing out. Like the road walk's steps, each
// returns an empty text when it got where it was going, else what it found
// instead.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace road {

class RoadWalk;

// The visible texts of the labels and buttons inside `root`, joined by " | ".
QString textsOn(QWidget* root);
// Whether a visible label or button inside `root` holds `text`.
bool showsText(QWidget* root, const QString& text);

// `control` pressed where the user sees it; done once the screen of `route`
// is on top.
QString openScreen(RoadWalk& walk, QWidget* control, const QString& route);
// What `find` finds, pressed once it shows and is enabled; looked up again
// right before the press, since a screen may build itself again meanwhile.
QString pressFound(RoadWalk& walk, const std::function<QWidget*()>& find, const QString& what);
// The back button of the screen on top (its subview toolbar); done once the
// pages are `pagesBefore` again.
QString leaveScreen(RoadWalk& walk, const QStringList& pagesBefore);
// Waits until the screen on top shows each of `texts`.
QString screenSays(RoadWalk& walk, const QStringList& texts);

// The entry of the popup menu that `open` opens whose text starts with
// `prefix`, clicked (the menu may hold `open` in its own loop until then).
QString chooseFromPopup(RoadWalk& walk, const std::function<void()>& open, const QString& prefix);

// The dashboard's avatar clicked, then its menu's entry `label`.
QString chooseFromProfileMenu(RoadWalk& walk, const QString& label);
// "Logout" from the dashboard's profile menu, or "Sign out" of the banned
// screen; done on the sign-in screen.
QString signOut(RoadWalk& walk);

} // namespace road
