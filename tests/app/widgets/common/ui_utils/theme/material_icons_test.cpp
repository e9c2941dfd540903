#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include "support/font_requests.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

TEST(MaterialIcons, APreparedIconFontLeavesTheTextStylesInUseSetUp)
{
    // A new font of the same style each time: it finds its engine in the
    // thread's cache, unless that cache was emptied meanwhile.
    const auto layOutText = [] {
        QFont font(ThemeHelper::fontFamily);
        font.setPixelSize(17);
        (void)QFontMetrics(font).horizontalAdvance(u"Projects"_s);
    };
    ASSERT_EQ(fontRequestsWhile(layOutText).size(), 1);

    MaterialIcons::prepare();
    const QString family = MaterialIcons::family();
    ASSERT_FALSE(family.isEmpty()) << "the Material Icons font is not installed";
    // The plus crosses the middle of its square.
    const QImage plus = MaterialIcons::icon(u"add"_s, 18, Qt::white).pixmap(18).toImage();
    EXPECT_GT(qAlpha(plus.pixel(9, 9)), 0);

    EXPECT_TRUE(fontRequestsWhile(layOutText).isEmpty());
}

namespace {

QImage drawn(const std::function<void(QPainter&)>& draw, qreal scale)
{
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter);
    return image;
}

// An icon is the font's glyph drawn where the font's own centred text puts it,
// at any size, position and scale; and no size of it asks the font database
// for a font engine of its own.
TEST(MaterialIcons, AnIconIsTheFontsOwnTextDrawnWithoutAFontEngineForEachSize)
{
    ASSERT_FALSE(MaterialIcons::family().isEmpty()) << "the Material Icons font is not installed";
    const QStringList names = {u"add"_s, u"search"_s, u"close"_s, u"notifications_none"_s, u"more_horiz"_s,
                               u"search_off"_s, u"delete"_s, u"support_agent"_s};
    const double sizes[] = {12, 16, 18, 20, 24, 30, 40};
    const double offsets[] = {0.0, 0.25, 0.5, 0.9};
    QStringList requests;
    for (const qreal scale : {1.0, 2.0}) {
        for (const double size : sizes) {
            for (const double offset : offsets) {
                for (const QString& name : names) {
                    const QRectF box(12 + offset, 12 + offset, 30, 30);
                    QImage ours;
                    requests += fontRequestsWhile([&] {
                        ours = drawn([&](QPainter& p) { MaterialIcons::paint(&p, box, name, size, Qt::white); }, scale);
                    });
                    const QImage text = drawn(
                        [&](QPainter& p) {
                            p.setFont(MaterialIcons::font(size));
                            p.setPen(Qt::white);
                            const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
                            p.drawText(square, Qt::AlignCenter, MaterialIcons::glyph(name));
                        },
                        scale);
                    EXPECT_EQ(ours, text) << name.toStdString() << " at " << size << " px, offset " << offset
                                          << ", scale " << scale;
                }
            }
        }
    }
    EXPECT_TRUE(requests.isEmpty()) << requests.join(u'\n').toStdString();
}

// An icon in a label: the label is the icon's size rounded up to whole pixels
// (a fractional size keeps its room), and shows the glyph.
TEST(MaterialIcons, AnIconLabelIsTheIconsSizeInWholePixels)
{
    ASSERT_FALSE(MaterialIcons::family().isEmpty()) << "the Material Icons font is not installed";
    QWidget parent;
    for (const auto& [asked, side] : {std::pair{16.0, 16}, std::pair{14.5, 15}, std::pair{14.2, 15}}) {
        SCOPED_TRACE(asked);
        QLabel* label = MaterialIcons::label(u"add"_s, asked, Qt::white, &parent);
        EXPECT_EQ(label->parent(), &parent);
        EXPECT_EQ(label->minimumSize(), QSize(side, side));
        EXPECT_EQ(label->maximumSize(), QSize(side, side));
        const QImage image = label->pixmap().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_LE(image.deviceIndependentSize().width(), side);
        // The plus crosses the middle of its square.
        const QPoint middle(image.width() / 2, image.height() / 2);
        EXPECT_GT(qAlpha(image.pixel(middle)), 0);
    }
}

} // namespace
