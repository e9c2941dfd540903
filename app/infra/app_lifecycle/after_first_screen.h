#pragma once
// Work a start leaves until its first screen past the start view has drawn its
// first frame, so that it does not compete with that frame: the host's walks
// of the data folder (tens of thousands of files where projects and tools are
// stored) among them. The start-up begins it once that frame is drawn (or once
// a run that routes nowhere has ended); work left after that runs at once.
// Used on the UI thread; the work may be left before the application exists.

#include <functional>

namespace AfterFirstScreen {

// Runs `work` when the first screen has been drawn: at once when it has.
void leave(std::function<void()> work);
// Runs what was left, in the order it was left, and from now on runs what is
// left at once. Later calls do nothing.
void begin();
// Whether begin() has been called.
bool hasBegun();

// Forgets what was left and that it began (tests).
void resetForTesting();

} // namespace AfterFirstScreen
