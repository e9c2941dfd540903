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

// Begins adding the font file to the font database, and reading it for the
// icons, on workers, so that the first icon a screen draws takes it from
// there. Adding a font empties the adding thread's cache of font engines:
// added on the UI thread in the middle of a screen's build, every text style
// that screen had already used would be set up again. Call it on the UI
// thread, before the first family().
void prepare();

// The font's family, loading the font file on first use (empty when missing);
// after prepare(), waits for that load instead.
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
