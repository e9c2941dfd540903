#pragma once
// The kit's icons: glyphs of the Material Icons font (Debian's
// fonts-material-design-icons-iconfont), named as the font names them and drawn
// in one colour. The font has one style; rounded and outlined names of the
// design use its regular glyph of the same name.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

namespace MaterialIcons {

// The font file, the first of the places it is installed that exists; empty
// when none does.
const QString& fontFile();

// Begins reading the font file for the icons on a worker, so that the first
// icon a screen draws takes it from there, and leaves adding it to the font
// database until the first screen has drawn its first frame. Call it on the
// UI thread.
void prepare();

// The font's family (empty when the file is missing). The file is added to the
// font database on a worker, at the first call if prepare()'s addition has not
// begun: adding a font empties the adding thread's cache of font engines, and
// on the UI thread in the middle of a screen's build every text style that
// screen had already used would be set up again.
QString family();
QFont font(double pixelSize);

// The glyph of a name the kit uses; an empty string for an unknown name.
QString glyph(const QString& name);

// Draws icon `name` of `size` px centred in `box`.
void paint(QPainter* painter, const QRectF& box, const QString& name, double size, const QColor& color);
// The same as an icon (a square pixmap of `size` px, at the screen's resolution).
QIcon icon(const QString& name, double size, const QColor& color);
// The same in a label of its own size (`size` rounded up to whole pixels).
QLabel* label(const QString& name, double size, const QColor& color, QWidget* parent = nullptr);

} // namespace MaterialIcons
