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

// The window icon: the logo at the usual icon sizes, each drawn when it is
// first asked for.
QIcon icon();

} // namespace OrvaneLogoImage
