#pragma once
// The arithmetic of the fold motion: a folded body collapses (or an unfolded
// one opens) over 160 ms of frame time with a cubic ease-out, and the chip
// label shown after a folded header.

#include <QString>

#include <chrono>

namespace ScrivelFoldMotionHelper {

inline constexpr std::chrono::microseconds duration{160000};

// Linear progress 0..1 of the motion after the elapsed frame time.
double progressForElapsed(std::chrono::microseconds elapsed);
// 1 - (1 - t)^3 with t clamped to [0, 1].
double easedProgress(double t);
// The space still kept open below the header (folding, positive) or still
// missing (unfolding, negative).
double extraYAfterFold(bool isFold, double height, double progress);
// The height of the window through which the moving body is drawn.
double clipHeight(bool isFold, double height, double progress);
// "{ ... " followed by the end line's trimmed text when it has 1 to 8
// characters, else by "}".
QString placeholderLabel(const QString& endLineText);

} // namespace ScrivelFoldMotionHelper
