#pragma once
// A label drawn in a text style of the theme: the style's size and weight in
// the theme's typeface (inherited where the style leaves them unset) and its
// colour, when set, as the text colour. The text is plain; a line height (a
// multiple of the size) needs rich text, so the text is then escaped and its
// line breaks are kept.

#include "infra/theme_helper/style_specs.h"

class QLabel;
class QWidget;

QLabel* themedLabel(const QString& text, const TextStyleSpec& style, QWidget* parent = nullptr);

// Keeps the label's text size at `size()` (one of CustomTextSize's readers)
// while the label's window changes height: the size is read again whenever the
// window is resized or the label is shown. `style` gives the rest of the font.
void followWindowHeight(QLabel* label, const TextStyleSpec& style, double (*size)());
