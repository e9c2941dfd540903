#pragma once
// The look the chat's prose shares between its light and full renderings:
// the code background and the fonts, and the style sheet of the full one.

#include "infra/theme_helper/palette_color.h"
#include "infra/theme_helper/theme_roles.h"

#include <QFont>
#include <QString>

// The background of inline code and code blocks.
inline constexpr PaletteColor aiProseCodeBackground = ThemeRole::proseCodeBackground;

// The theme's typeface at a pixel size and weight.
QFont aiProseFont(double pixelSize, int weight = 400);
QFont aiProseMonoFont(double pixelSize);
// The base size of the chat's prose (the kit's size 13; 13 without a window).
double aiProseBaseSize();
QString aiHtmlEscaped(const QString& text);
// The style sheet of the full rendering for a base size.
QString aiMarkdownStyleSheet(double baseSize);
