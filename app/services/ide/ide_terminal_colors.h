/*
 * Gives output text its colours by asking the theme role again on each call, so no colour is
 * stored here.
 */
#pragma once
// The colours of terminal and log output.

#include "infra/theme_helper/theme_roles.h"

#include <QColor>

namespace IdeTerminalColors {

inline QColor red() { return ThemeRole::terminalError.toQColor(); }
inline QColor orange() { return ThemeRole::terminalWarning.toQColor(); }
inline QColor amber() { return ThemeRole::terminalNotice.toQColor(); }
inline QColor green() { return ThemeRole::terminalSuccess.toQColor(); }
inline QColor bright() { return ThemeRole::terminalBright.toQColor(); }
inline QColor text() { return ThemeRole::terminalText.toQColor(); }
inline QColor dim() { return ThemeRole::terminalDim.toQColor(); }
// The colour is taken by value, so the caller's own is unchanged. Opacity runs from 0 (invisible)
// to 1 (opaque) and replaces any alpha already set.
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace IdeTerminalColors
