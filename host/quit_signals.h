#pragma once
// SIGTERM, SIGINT and SIGHUP start the program's ordered quit instead of ending
// it at once. The handler only writes a byte to a socket pair; the quit runs on
// the event loop when the notifier sees it.

#include <functional>

namespace host {

class MainWindow;

// Installs the handlers; `quit` runs on the UI thread at the first of these
// signals (later ones are ignored while that quit runs). Call once.
void installQuitSignals(std::function<void()> quit);

// The program's life after set-up: shows the window, lets the termination
// signals start the ordered quit, runs the event loop, then stops every child
// still running. Answers the exit code.
int runUntilQuit(MainWindow& window);

} // namespace host
