// The kit's rounded card paints its fill inside a one-pixel border, leaves its
// rounded-off corners unpainted, and repaints in the colours it is given.

#include "widgets/common/rounded_card.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage renderedCard(RoundedCard& card)
{
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(RoundedCard, PaintsTheFillInsideItsBorderAndTakesNewColours)
{
    const PaletteColor fill(0xFF102030u);
    const PaletteColor border(0xFFC0D0E0u);
    RoundedCard card(fill, border, 10);
    card.resize(80, 40);

    QImage image = renderedCard(card);
    EXPECT_EQ(image.pixel(40, 20), fill.toQColor().rgba());
    // The middle of the top edge is the border; the corner is cut round.
    EXPECT_EQ(QColor(image.pixel(40, 0)).rgb(), border.toQColor().rgb());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    const PaletteColor otherFill(0xFF405060u);
    const PaletteColor otherBorder(0xFFE0A010u);
    card.setColors(otherFill, otherBorder);
    image = renderedCard(card);
    EXPECT_EQ(image.pixel(40, 20), otherFill.toQColor().rgba());
    EXPECT_EQ(QColor(image.pixel(40, 0)).rgb(), otherBorder.toQColor().rgb());
}

} // namespace
