#pragma once
// Sets up the font engines of text styles that a screen is about to lay out,
// before its build, on the thread that will draw it (each thread keeps its own
// font engines). A style is set up by laying out a short text in it, which
// makes its engine, its face and its shaping data. Each style takes one turn
// of the event loop, so that whatever else waits there (a reply the start is
// waiting for) is never held up behind all of them.

#include <QFont>
#include <QList>

#include <functional>

namespace TextStyleWarmup {

// Sets up `styles`, one per turn of this thread's event loop.
void begin(QList<QFont> styles);

// The styles of the first frame of the signed-in home, given by its screen at
// the program's start; made when the set-up begins, once the application's
// font is in place.
void setSignedInHome(std::function<QList<QFont>()> styles);
// Sets them up while a signed-in start restores its session; once per program.
void beginSignedInHome();
// Leaves the styles of that set-up not reached yet: the home's screen is being
// built and sets up those it lays out itself, so that the rest would only hold
// its first frame back.
void endSignedInHome();

// The styles of the sign-in screen's first frame, given by that screen at the
// program's start; made when the set-up begins (they follow the window's
// height).
void setSignIn(std::function<QList<QFont>()> styles);
// Sets them up while a start with no session to restore checks its connection
// and configuration; once per program.
void beginSignIn();

} // namespace TextStyleWarmup
