#pragma once
// The program's logo, an SVG in the application's resources, drawn sharp at
// whatever size a screen asks for.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace OrvaneLogoImage {

inline const QString resourcePath = QStringLiteral(":/assets/logo/orvane_logo.svg");

// The image at `path` (an SVG is drawn, other formats are read) scaled to fit
// `size` device-independent pixels at `devicePixelRatio`; a null pixmap when
// it cannot be loaded.
QPixmap pixmap(int size, qreal devicePixelRatio = 1.0, const QString& path = resourcePath);

// Begins drawing the SVG at `path` at `size` and `devicePixelRatio` on a
// worker, for a screen about to ask for it: the next pixmap() of the same
// size, ratio and path takes that picture (waiting for it when it is not drawn
// yet) instead of drawing its own. A picture nobody asks for stays prepared.
void prepare(int size, qreal devicePixelRatio = 1.0, const QString& path = resourcePath);

// The window icon: the logo at the usual icon sizes, each drawn when it is
// first asked for.
QIcon icon();

} // namespace OrvaneLogoImage
