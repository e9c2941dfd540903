/*
 * Keeps one file-level value: after 0.4, advance(0.3) still returns 0.4, advance(1.7) stores 1.0,
 * and reset starts again from 0.
 */
#include "infra/progress/monotonic_progress_fraction.h"

#include <algorithm>

namespace {
double g_value = 0.0;
}

double MonotonicProgressFraction::advance(double value)
{
    const double clamped = std::clamp(value, 0.0, 1.0); // NaN stays NaN and compares false
    if (clamped > g_value)
        g_value = clamped;
    return g_value;
}

void MonotonicProgressFraction::reset()
{
    g_value = 0.0;
}

double MonotonicProgressFraction::value()
{
    return g_value;
}
