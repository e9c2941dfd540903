#pragma once
// A label drawn in a text style of the theme: the style's size and weight in
// the theme's typeface (inherited where the style leaves them unset) and its
// colour, when set, as the text colour. The text is plain; a line height (a
// multiple of the size) needs rich text, so the text is then escaped and its
// line breaks are kept.

#include "infra/theme_helper/style_specs.h"

#include <QColor>

class QLabel;
class QWidget;

// What a label made by kitLabel does beyond its text's size, weight and colour.
struct LabelLook {
    // The font the size and weight are set on; what it leaves unset the label
    // takes from its parent, as any widget's font does. theme: the label's own
    // font with the theme's typeface and emoji fallback (as themedLabel does);
    // themeOnApplication: the same made from an empty font; label: the label's
    // own font; application: an empty font; themeFamily: a font of the
    // theme's typeface alone.
    enum class Font { theme, themeOnApplication, label, application, themeFamily };
    // How the colour is set: in the palette, or in a style sheet (which a
    // parent's style sheet cannot override), there with a clear background.
    enum class Colour { palette, styleSheet, styleSheetOnClear };
    Font font = Font::theme;
    Colour colour = Colour::palette;
    Qt::TextFormat format = Qt::PlainText;
    bool wordWrap = false;
    Qt::Alignment alignment = {};
};

// One line (or, with wordWrap, a paragraph) of text at `pixelSize` and
// `weight` (CSS-like 100..900) in `color`: the one maker of the kit's plain
// labels, each screen naming its look. The looks that set the pixel size on
// the font themselves (label, application, themeFamily) round it to a whole
// pixel, at least one.
QLabel* kitLabel(const QString& text, double pixelSize, int weight, const QColor& color, QWidget* parent = nullptr,
                 const LabelLook& look = {});

QLabel* themedLabel(const QString& text, const TextStyleSpec& style, QWidget* parent = nullptr);

// Keeps the label's text size at `size()` (one of CustomTextSize's readers)
// while the label's window changes height: the size is read again whenever the
// window is resized or the label is shown. `style` gives the rest of the font.
void followWindowHeight(QLabel* label, const TextStyleSpec& style, double (*size)());
