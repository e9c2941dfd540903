#pragma once
// Accounting adds dollar amounts as whole micro-dollars, so sums never carry
// floating rounding; only the money text turns them back into dollars.

#include <QtGlobal>

#include <cmath>

using UsdMicros = qint64;

inline UsdMicros usdMicros(double dollars)
{
    return std::isfinite(dollars) ? static_cast<UsdMicros>(std::llround(dollars * 1e6)) : 0;
}

inline double usdDollars(UsdMicros micros)
{
    return static_cast<double>(micros) / 1e6;
}

// Two amounts match when they differ by at most 0.009 dollars.
inline bool usdAmountsMatch(UsdMicros a, UsdMicros b)
{
    return std::llabs(a - b) <= 9000;
}
