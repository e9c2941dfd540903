#pragma once
// Work on other threads that reads or adds to the font database (the theme's
// and the icons' font loads at start). The font database goes with the GUI
// application object, before the application waits for its thread pool: a
// program that ends within moments of its start (a refused command line) must
// first wait for this work, or a worker reaches a database that is gone.

#include <QFuture>

namespace FontDatabaseWorkers {

// Counts `work` among those to wait for; safe from any thread.
void track(QFuture<void> work);
// Waits for every tracked work still running; the application object calls it
// before its GUI part is taken down.
void waitForAll();

} // namespace FontDatabaseWorkers
