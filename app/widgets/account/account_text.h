#pragma once
// The texts of the account screens: labels in a palette colour, and the
// theme's typeface at the pixel sizes those screens compute from the window
// height.

#include "infra/theme_helper/palette_color.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace AccountText {

// A label of `color`.
QLabel* label(const QString& text, PaletteColor color, QWidget* parent = nullptr);
// Makes `color` the text colour of `widget` (its palette's window text).
void setTextColor(QWidget* widget, PaletteColor color);
// A label of `color`, centred and wrapping: the lines of a notice card.
QLabel* noticeLabel(const QString& text, PaletteColor color);
// The theme's typeface at `pixelSize` and `weight`, over `base`.
QFont font(double pixelSize, int weight, const QFont& base = QFont());
// The heading (24 px, bold, at least 20) and text (14 px, at least 13) of a
// notice card, scaled with the window height.
void sizeNotice(QLabel* heading, QLabel* text);

} // namespace AccountText
