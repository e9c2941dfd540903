// The arithmetic of the fold motion.
#include "services/scrivel/fold_motion_helper.h"

#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

namespace ScrivelFoldMotionHelper {

double progressForElapsed(std::chrono::microseconds elapsed)
{
    if (elapsed.count() < 1)
        return 0;
    // Both counts become double before the division: 40000 of 160000 microseconds gives 0.25,
    // where integer division would give 0.
    if (elapsed < duration)
        return double(elapsed.count()) / double(duration.count());
    return 1;
}

double easedProgress(double t)
{
    const double clamped = std::clamp(t, 0.0, 1.0);
    const double rest = 1 - clamped;
    return 1 - rest * rest * rest;
}

double extraYAfterFold(bool isFold, double height, double progress)
{
    // With height 100 and progress 0.25, folding gives 75 and unfolding -75; both reach 0 at
    // progress 1.
    const double remaining = height * (1 - std::clamp(progress, 0.0, 1.0));
    return isFold ? remaining : -remaining;
}

double clipHeight(bool isFold, double height, double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    return isFold ? height * (1 - p) : height * p;
}

QString placeholderLabel(const QString& endLineText)
{
    const QString trimmed = endLineText.trimmed();
    const qint64 length = ScalarOffsets::scalarLength(trimmed);
    // The end line "  });" trims to three characters and gives "{ ... });"; a blank one has length
    // 0 and gets the brace.
    return QStringLiteral("{ ... ") + (length >= 1 && length <= 8 ? trimmed : QStringLiteral("}"));
}

} // namespace ScrivelFoldMotionHelper
