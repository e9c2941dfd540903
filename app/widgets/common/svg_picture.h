#pragma once
// SVG pictures drawn to images through the image reader's SVG plug-in. The
// plug-in, and the SVG library with it, is loaded the first time a picture is
// read, by the thread that reads it, instead of with the program.

#include <QImage>

class QIODevice;

namespace SvgPicture {

// The SVG read from `source` drawn into a transparent square of `pixels`,
// fitted to it and centred; a null image when it cannot be read.
QImage drawnInSquare(QIODevice* source, int pixels);

} // namespace SvgPicture
