#pragma once
// The colours of terminal and log output.

#include "infra/theme_helper/orvane_palette.h"

#include <QColor>

namespace IdeTerminalColors {

inline QColor red() { return OrvanePalette::danger.toQColor(); }
inline QColor orange() { return OrvanePalette::secondary.toQColor(); }
inline QColor amber() { return QColor::fromRgba(0xFFFBB03Au); }
inline QColor green() { return QColor::fromRgba(0xFF3FB950u); }
inline QColor bright() { return OrvanePalette::text.toQColor(); }
inline QColor text() { return OrvanePalette::textSecondary.toQColor(); }
inline QColor dim() { return OrvanePalette::textMuted.toQColor(); }
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace IdeTerminalColors
