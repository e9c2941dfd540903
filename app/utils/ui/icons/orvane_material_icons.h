#pragma once
// Icons of the Material Icons font (Debian's fonts-material-design-icons-iconfont),
// named as the font names them ("chevron_left", "check"), drawn in any colour at
// any size. The font is registered on first use; without it nothing is drawn.

#include <QString>

class QColor;
class QPainter;
class QRectF;

namespace OrvaneMaterialIcons {

// The font's family, or empty when the font is not available.
QString family();

// Draws the icon `name` centred in `box`, `size` logical pixels high.
void paint(QPainter* painter, const QRectF& box, const QString& name, double size, const QColor& color);

} // namespace OrvaneMaterialIcons
