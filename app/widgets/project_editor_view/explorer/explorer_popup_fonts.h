#pragma once
// The fonts of the explorer's popups: the theme's typeface, or the editor's
// monospace one, at a size that follows the window (CustomTextSize) but never
// below 10 px.

#include "infra/theme_helper/theme_helper.h"
#include "services/ide/editor_font_helper.h"

#include <QFont>

#include <algorithm>
#include <cmath>

inline QFont explorerPopupFont(double size, int weight = 400)
{
    return ThemeHelper::font({.pixelSize = std::max(10.0, std::round(size)), .weight = weight});
}

inline QFont explorerPopupMonoFont(double size)
{
    QFont font(EditorFontHelper::family());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(std::max(10, int(std::lround(size))));
    return font;
}
