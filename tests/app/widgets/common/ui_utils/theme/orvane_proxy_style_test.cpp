/*
 * Checks the proxy style on sizes, cursors, sub-control geometry and real pixels rather than on
 * its internal state. The fixture keeps one style per test, and styled() puts it and the theme
 * palette on a widget before that widget is measured or grabbed. Button painting goes through the
 * static paintButton() into a transparent image, so a colour can be read at a known point.
 * Expected translucent colours come from blend() and are compared by sameColour(), while opaque
 * fills are compared exactly. The last test drives time by a fake clock, since the scroll bar's
 * thumb fades from view by elapsed time.
 */
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include "support/fake_clock.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using T = ThemeHelper;

// `over` composited onto opaque `under`.
QColor blend(PaletteColor over, PaletteColor under)
{
    // Alpha is scaled to 0..1 and the alpha of `under` is ignored, so `under` must be opaque.
    // White at alpha 128 over black gives 255 * 128 / 255 = 128 in each channel.
    const double a = over.alpha() / 255.0;
    return QColor(qRound(over.red() * a + under.red() * (1 - a)), qRound(over.green() * a + under.green() * (1 - a)),
                  qRound(over.blue() * a + under.blue() * (1 - a)));
}

::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    // The tolerance absorbs rounding in the painter's own blending. Alpha is not compared, so a
    // transparent pixel could match; tests that care read alpha themselves.
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " vs " << expected.name().toStdString();
}

// Each test's widgets use the theme's style without touching the application's.
class ProxyStyleTest : public ::testing::Test {
protected:
    template <class W>
    W* styled(W* widget)
    {
        // QWidget::setStyle() does not take ownership, so the style has to outlive the widget.
        widget->setStyle(m_style.get());
        widget->setPalette(OrvaneApplicationTheme::palette());
        return widget;
    }

    // A member, so it is destroyed after the test body's local widgets, which still point at it.
    std::unique_ptr<OrvaneProxyStyle> m_style = std::make_unique<OrvaneProxyStyle>();
};

TEST_F(ProxyStyleTest, ButtonsSizeFromTheirStyleAndCarryTheClickableCursor)
{
    QPushButton button(QStringLiteral("Open"));
    styled(&button);
    OrvaneApplicationTheme::setButtonStyle(&button, T::orvaneOutlinedButtonStyle());
    const QFontMetricsF metrics(ThemeHelper::font({13, 600, {}, 0}, button.font()));
    // Text advance plus 28, rounded up and never under 56: an advance of 30.2 gives 59, one of 20
    // gives 56. The height works the same way with 24 and a floor of 32.
    EXPECT_EQ(button.sizeHint().width(), qMax(56, int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Open")) + 28))));
    EXPECT_EQ(button.sizeHint().height(), qMax(32, int(std::ceil(metrics.height() + 24))));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    // Switched both ways, because the cursor must follow the enabled state after the style was
    // set, not just at that moment.
    button.setEnabled(false);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    button.setEnabled(true);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);

    QToolButton close;
    styled(&close);
    close.setIcon(QIcon(QPixmap(16, 16)));
    OrvaneApplicationTheme::setButtonStyle(&close, T::orvaneDialogHeaderIconButtonStyle(18, 32));
    // The hint is the 32 passed to the style, not a size taken from the 16-px pixmap.
    EXPECT_EQ(close.sizeHint(), QSize(32, 32));
}

// Qt's own dialogs name their buttons "&Open": the mnemonic's mark is neither
// measured nor drawn, and "&&" reads as one "&".
TEST_F(ProxyStyleTest, AMnemonicMarkIsNeitherMeasuredNorDrawn)
{
    // "End&" covers a mark with no letter after it, which is dropped too.
    for (const auto& [text, shown] : {std::pair{"&Open", "Open"}, std::pair{"Save && close", "Save & close"},
                                      std::pair{"Plain", "Plain"}, std::pair{"End&", "End"}})
        EXPECT_EQ(OrvaneProxyStyle::shownButtonText(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;

    QPushButton marked(QStringLiteral("&Open"));
    QPushButton plain(QStringLiteral("Open"));
    styled(&marked);
    styled(&plain);
    EXPECT_EQ(marked.sizeHint(), plain.sizeHint());
    const ButtonStyle style = OrvaneProxyStyle::defaultPushButtonStyle(true, false);
    // Both texts are drawn at the same size, with the same font and style, so any differing pixel
    // comes from the text.
    const auto painted = [&](const QString& text) {
        QImage image(plain.sizeHint(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        OrvaneProxyStyle::paintButton(&painter, QRectF(image.rect()), style, {}, {text, {}, {}}, plain.font());
        return image;
    };
    EXPECT_EQ(painted(QStringLiteral("&Open")), painted(QStringLiteral("Open")));
}

TEST_F(ProxyStyleTest, ButtonsPaintTheirResolvedColours)
{
    const ButtonStyle outlined = T::orvaneOutlinedButtonStyle();
    QImage image(120, 48, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](WidgetStates states) {
        // The image is shared by the calls below; without clearing, translucent outlines would
        // build up over earlier paints.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        OrvaneProxyStyle::paintButton(&painter, QRectF(image.rect()), outlined, states, {}, QFont());
    };
    paint({});
    // The centre is far from the outline and no text or icon is passed, so this pixel is pure
    // fill.
    EXPECT_EQ(image.pixelColor(60, 24), T::surface.toQColor());
    paint(WidgetState::Hovered);
    EXPECT_EQ(image.pixelColor(60, 24), T::hoverFill.toQColor());
    // Both states are set, as when a hovered button is pressed; the pressed fill must win.
    paint(WidgetState::Pressed | WidgetState::Hovered);
    EXPECT_EQ(image.pixelColor(60, 24), T::pressedFill.toQColor());
    // The 2-px outline lies inside the edge, over the fill; the corner is rounded away.
    EXPECT_TRUE(sameColour(image.pixelColor(60, 0), blend(T::outline, T::pressedFill)));
    paint({});
    // Row 1 is the second row of the 2-px outline, so this also catches an outline drawn too thin.
    // At rest the outline has its own colour.
    EXPECT_TRUE(sameColour(image.pixelColor(60, 1), blend(T::outlinedButtonRestOutline, T::surface)));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST_F(ProxyStyleTest, FieldsTakeTheirDecorationsPaddingAndOutline)
{
    QLineEdit edit;
    styled(&edit);
    // A widget that was never shown has not been polished yet; this forces it, so the margins can
    // be read without showing the field.
    edit.ensurePolished();
    EXPECT_EQ(edit.textMargins(), QMargins(14, 12, 14, 12));

    ThemeHelper::DialogFieldTexts texts;
    texts.errorText = QStringLiteral("Required");
    OrvaneApplicationTheme::setFieldDecoration(&edit, T::orvaneDialogFieldDecoration(texts));
    edit.resize(200, 44);
    const QImage image = edit.grab().toImage();
    // Row 0 lies on the top outline and row 22 is the middle of the 44-px height, so outline and
    // fill are sampled apart.
    EXPECT_EQ(image.pixelColor(100, 0), T::primary.toQColor()) << "error outline";
    EXPECT_EQ(image.pixelColor(100, 22), T::surface.toQColor()) << "dialog field fill";
}

TEST_F(ProxyStyleTest, ScrollBarIsAThinThumbWithMarginsAndAMinimumLength)
{
    QScrollBar bar(Qt::Vertical);
    styled(&bar);
    bar.resize(m_style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &bar), 300);
    EXPECT_EQ(bar.width(), 12);
    bar.setRange(0, 100000);
    bar.setPageStep(10);
    QStyleOptionSlider option;
    // initFrom() copies the general widget state such as the rectangle, not the slider values, so
    // those are filled in by hand.
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.pageStep = bar.pageStep();
    option.sliderPosition = 0;
    const QRect thumb = m_style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    // A thumb of 6 with 3 on both sides makes up the width of 12. In proportion the thumb would be
    // 284 * 10 / 100010, far below a pixel, so the minimum of 48 applies.
    EXPECT_EQ(thumb, QRect(3, 8, 6, 48));
    option.sliderPosition = bar.maximum();
    const QRect end = m_style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    // QRect::bottom() is the last row inside, hence the extra 1: the thumb ends at row 291,
    // leaving 8 px below.
    EXPECT_EQ(end.bottom(), 300 - 8 - 1);
    EXPECT_TRUE(m_style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
}

TEST_F(ProxyStyleTest, ScrollBarThumbShowsWhileScrollingThenHides)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QScrollBar bar(Qt::Vertical);
    styled(&bar);
    bar.ensurePolished();
    bar.resize(12, 300);
    bar.setRange(0, 1000);
    bar.setPageStep(100);
    // At value 0 the thumb starts at y 8 and is 48 long, so y 20 is inside it; x 6 is mid-thumb,
    // and x 1 below is in the margin.
    const auto thumbPixel = [&] { return bar.grab().toImage().pixelColor(6, 20); };
    const auto marginPixel = [&] { return bar.grab().toImage().pixelColor(1, 20); };

    const QColor ground = thumbPixel();
    EXPECT_EQ(ground, marginPixel()) << "no thumb at rest";
    // Setting the value it already has would not count as a change, so it goes to 1 and back,
    // which leaves the thumb over the sampled pixel.
    bar.setValue(1); // a scroll
    bar.setValue(0);
    EXPECT_TRUE(sameColour(thumbPixel(), blend(T::textMuted.at(0.55), PaletteColor(ground.rgba()))));
    EXPECT_EQ(marginPixel(), ground) << "3-px margin across the bar";
    // 599 ms and then 1 more pin the hiding to exactly 600 ms.
    clock.advance(std::chrono::milliseconds(599));
    EXPECT_NE(thumbPixel(), ground);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(thumbPixel(), ground) << "hidden 600 ms after the last scroll";
}

} // namespace
