#pragma once
// The glyphs of the account screens, drawn from the Material Icons font, and
// the letter G of the Google button.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace AccountIcons {

// Material Icons code points.
inline const QString block = QStringLiteral("\ue14b");
inline const QString refresh = QStringLiteral("\ue5d5");
inline const QString devices = QStringLiteral("\ue1b1");

// Draws `glyph` of `size` px centred in `box`.
void paintGlyph(QPainter& painter, const QRectF& box, const QString& glyph, double size, const QColor& color);
// Draws a bold letter G of `size` px centred in `box`.
void paintLetterG(QPainter& painter, const QRectF& box, double size, const QColor& color);

} // namespace AccountIcons
