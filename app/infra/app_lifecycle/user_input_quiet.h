#pragma once
// When the user last gave the program input: a key, a mouse button or move, a
// wheel turn or a touch, delivered to any object of the UI thread. Work that
// can wait and takes the UI thread for longer than a frame (a write of a long
// chat's derived state among it) waits until the input has been quiet for a
// while, so that it does not land in the middle of a scroll or of typing.
// The time is the AppClock's, so tests that advance a manual clock see it.

#include <chrono>

namespace UserInputQuiet {

// Watches the application's input from now on; once, on the UI thread, after
// the application exists. Later calls do nothing.
void install();
// How much longer `wanted` of quiet needs; zero once the input has been quiet
// that long. Before the first input event, and when nothing watches, the input
// counts as quiet.
std::chrono::milliseconds untilQuietFor(std::chrono::milliseconds wanted);

// Forgets the last input, as if none had come (tests).
void forgetInputForTesting();

} // namespace UserInputQuiet
