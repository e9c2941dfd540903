#include "widgets/common/svg_picture.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

QImage drawn(const QByteArray& svg, int pixels)
{
    QBuffer source;
    source.setData(svg);
    source.open(QIODevice::ReadOnly);
    return SvgPicture::drawnInSquare(&source, pixels);
}

QByteArray filledRect(int width, int height)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                          "<rect width=\"%1\" height=\"%2\" fill=\"#ff0000\"/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

} // namespace

// A picture fills the square it fits, centred, the rest transparent; what is
// no picture, or no square, is a null image.
TEST(SvgPicture, APictureIsFittedAndCentredInItsSquare)
{
    const QImage square = drawn(filledRect(16, 16), 32);
    ASSERT_EQ(square.size(), QSize(32, 32));
    EXPECT_EQ(square.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(square.pixelColor(31, 31), QColor(255, 0, 0));

    // 20x10 in a square of 20: a band 10 high, from row 5 to row 14.
    const QImage wide = drawn(filledRect(20, 10), 20);
    ASSERT_EQ(wide.size(), QSize(20, 20));
    EXPECT_EQ(wide.pixelColor(10, 2).alpha(), 0);
    EXPECT_EQ(wide.pixelColor(10, 5), QColor(255, 0, 0));
    EXPECT_EQ(wide.pixelColor(10, 14), QColor(255, 0, 0));
    EXPECT_EQ(wide.pixelColor(10, 17).alpha(), 0);

    EXPECT_TRUE(drawn("not a picture", 16).isNull());
    EXPECT_TRUE(drawn(filledRect(16, 16), 0).isNull());
}
