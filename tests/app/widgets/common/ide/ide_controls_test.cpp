#include "infra/settings/app_paths.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ide/flutter_sdk_badge_icon.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/ide/ide_reorderable_horizontal_strip.h"
#include "widgets/common/ide/ide_sidebar_toggle.h"
#include "widgets/common/ide/orvane_logo_placeholder.h"
#include "widgets/common/orvane_logo_image.h"
#include "widgets/first_view/first_view_brand_widget.h"

#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QWheelEvent>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

TEST(IdePanelHeaderIconButton, WithoutAnActionItIsDimmedAndInertButKeepsItsTooltip)
{
    QWidget window;
    int presses = 0;
    auto* live = new IdePanelHeaderIconButton(QStringLiteral("Refresh"), QStringLiteral("refresh"), [&] { ++presses; },
                                              &window);
    auto* idle = new IdePanelHeaderIconButton(QStringLiteral("More"), QStringLiteral("more_horiz"), {}, &window);
    idle->move(40, 0);
    window.show();
    drainEvents();

    EXPECT_EQ(live->size(), QSize(28, 28));
    EXPECT_EQ(live->effectiveIconColor(), ThemeHelper::textSecondary);
    EXPECT_EQ(idle->effectiveIconColor(), PaletteColor(0x61D5D2D0u));
    QTest::mouseClick(live, Qt::LeftButton);
    QTest::mouseClick(idle, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // Qt shows no tooltip for a disabled widget; this one stays enabled.
    EXPECT_TRUE(idle->isEnabled());
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), idle->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(idle, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("More"));
    QToolTip::hideText();
}

TEST(IdeIcons, GeometryFollowsTheSize)
{
    const IdeSidebarToggleIcon::Geometry left = IdeSidebarToggleIcon::geometry(IdeSidebarToggleSide::Left, {14, 14});
    EXPECT_DOUBLE_EQ(left.strokeWidth, 1.26);
    EXPECT_DOUBLE_EQ(left.window.left(), 1.68);
    EXPECT_DOUBLE_EQ(left.window.right(), 14 - 1.68);
    EXPECT_DOUBLE_EQ(left.windowRadius, 1.96);
    EXPECT_DOUBLE_EQ(left.panel.width(), 2.52);
    EXPECT_NEAR(left.panel.top(), 3.64, 1e-9);
    EXPECT_NEAR(left.panel.bottom(), 10.36, 1e-9);
    EXPECT_DOUBLE_EQ(left.panelRadius, 0.63);
    EXPECT_NEAR(left.panel.left(), 2.52, 1e-9);
    EXPECT_NEAR(IdeSidebarToggleIcon::geometry(IdeSidebarToggleSide::Right, {14, 14}).panel.left(), 8.96, 1e-9);

    const FlutterSdkBadgeIcon::Metrics badged = FlutterSdkBadgeIcon::metrics(20, true);
    EXPECT_NEAR(badged.box, 25.72, 1e-9);
    EXPECT_NEAR(badged.logo, 15.6, 1e-9);
    EXPECT_NEAR(badged.badge, 10.4, 1e-9);
    EXPECT_NEAR(badged.overhang, 1.872, 1e-9);
    // The badge circle reaches past the box by the overhang.
    EXPECT_NEAR(badged.badgeCircle.right(), 25.72 + 1.872, 1e-9);
    EXPECT_NEAR(FlutterSdkBadgeIcon::metrics(40, true).badge, 20.0, 1e-9); // clamped to 20
    EXPECT_DOUBLE_EQ(FlutterSdkBadgeIcon::metrics(18, false).box, 18.0);
}

TEST(OrvaneLogoPlaceholder, MissingImageShowsTheFallbackIcon)
{
    OrvaneLogoPlaceholder missing(32, std::nullopt, QStringLiteral(":/no/such/logo.png"));
    EXPECT_TRUE(missing.showsFallback());
    EXPECT_DOUBLE_EQ(missing.cornerRadius(), 32 * 0.22);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    OrvaneLogoPlaceholder logo(32, 4.0, path);
    EXPECT_FALSE(logo.showsFallback());
    EXPECT_DOUBLE_EQ(logo.cornerRadius(), 4.0);
}

// The program's own logo is in the resources: the placeholder, the start
// view's brand and the window icon all draw it rather than a fallback.
TEST(OrvaneLogoPlaceholder, TheProgramsLogoIsInTheResources)
{
    EXPECT_FALSE(OrvaneLogoPlaceholder(32).showsFallback());
    EXPECT_TRUE(FirstViewBrandWidget().showsLogoImage());
    const QPixmap image = OrvaneLogoImage::pixmap(48, 2.0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(96, 96));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(48, 48));
    // Drawn, not empty: the centre of the mark is opaque.
    EXPECT_EQ(image.toImage().pixelColor(48, 48).alpha(), 255);
    // The window icon draws each size when asked, as sharp as the pixmap.
    const QIcon icon = OrvaneLogoImage::icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    const QImage small = icon.pixmap(QSize(32, 32)).toImage();
    EXPECT_EQ(small.size(), QSize(32, 32));
    EXPECT_EQ(small.pixelColor(16, 16).alpha(), 255);
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).cacheKey(), icon.pixmap(QSize(32, 32)).cacheKey()); // drawn once
    EXPECT_TRUE(OrvaneLogoImage::pixmap(48, 1.0, QStringLiteral(":/no/such/logo.svg")).isNull());
}

// A logo prepared on a worker is the picture drawn on demand; the one pixmap()
// that asks for its size, ratio and path takes it, and a missing file stays a
// null pixmap when prepared.
TEST(OrvaneLogoImage, APreparedLogoIsThePictureDrawnOnDemand)
{
    const QImage onDemand = OrvaneLogoImage::pixmap(40, 2.0).toImage();
    ASSERT_FALSE(onDemand.isNull());
    OrvaneLogoImage::prepare(40, 2.0);
    OrvaneLogoImage::prepare(40, 1.0);
    const QPixmap prepared = OrvaneLogoImage::pixmap(40, 2.0);
    EXPECT_EQ(prepared.devicePixelRatio(), 2.0);
    EXPECT_EQ(prepared.toImage(), onDemand);
    EXPECT_EQ(OrvaneLogoImage::pixmap(40, 1.0).size(), QSize(40, 40));
    EXPECT_EQ(OrvaneLogoImage::pixmap(40, 2.0).toImage(), onDemand) << "drawn again once taken";
    OrvaneLogoImage::prepare(40, 1.0, QStringLiteral(":/no/such/logo.svg"));
    EXPECT_TRUE(OrvaneLogoImage::pixmap(40, 1.0, QStringLiteral(":/no/such/logo.svg")).isNull());
}

// The drawings a start keeps for the next one, at `pixels`.
QStringList keptLogoDrawings(int pixels)
{
    return QDir(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("drawn-logos")))
        .entryList({QStringLiteral("*-%1.img").arg(pixels)}, QDir::Files);
}

QString keptLogoDrawing(int pixels)
{
    const QStringList found = keptLogoDrawings(pixels);
    return found.size() == 1 ? QDir(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("drawn-logos"))).filePath(found.first())
                             : QString();
}

// A drawn logo is kept for later starts, which read it instead of drawing it:
// the kept picture is the drawn one, and a kept file that is not a whole
// drawing of that size (cut short, another size's header, not a drawing) is
// drawn again and replaced.
TEST(OrvaneLogoImage, AKeptDrawingIsThePictureDrawn)
{
    QDir(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("drawn-logos"))).removeRecursively();
    const QImage drawn = OrvaneLogoImage::pixmap(37, 2.0).toImage();
    ASSERT_FALSE(drawn.isNull());
    QThreadPool::globalInstance()->waitForDone(); // the drawing is written on a worker
    const QString kept = keptLogoDrawing(74);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(OrvaneLogoImage::pixmap(37, 2.0).toImage(), drawn);

    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    QByteArray otherSize = whole;
    otherSize[7] = char(73); // the width's last byte
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {{"cut short", whole.left(whole.size() - 1)},
                   {"longer", whole + QByteArray(4, '\0')},
                   {"header only", whole.left(16)},
                   {"empty", QByteArray()},
                   {"another size", otherSize},
                   {"not a drawing", QByteArray(whole.size(), 'x')}};
    for (const auto& damage : damaged) {
        QFile target(kept);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(damage.bytes);
        target.close();
        EXPECT_EQ(OrvaneLogoImage::pixmap(37, 2.0).toImage(), drawn) << damage.name;
        QThreadPool::globalInstance()->waitForDone();
        QFile rewritten(kept);
        ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
        EXPECT_EQ(rewritten.readAll(), whole) << damage.name << ": kept again";
    }
}

// An SVG whose bytes change is drawn anew at the next ask, never taken from
// the drawing kept for its old bytes.
TEST(OrvaneLogoImage, AnEditedSvgIsDrawnAnew)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mark.svg"));
    const auto drawnIn = [&path](const char* colour) {
        QFile svg(path);
        EXPECT_TRUE(svg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        svg.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                             "<rect width=\"10\" height=\"10\" fill=\"") + colour + "\"/></svg>");
        svg.close();
        return OrvaneLogoImage::pixmap(20, 1.0, path).toImage().pixelColor(10, 10);
    };
    EXPECT_EQ(drawnIn("#ff0000"), QColor(255, 0, 0));
    EXPECT_EQ(drawnIn("#0000ff"), QColor(0, 0, 255));
    EXPECT_EQ(drawnIn("#ff0000"), QColor(255, 0, 0));
}

// Five 60-px tabs in a strip, reordered the way the callers do it.
struct Strip {
    Strip()
    {
        window.resize(400, 60);
        strip = new IdeReorderableHorizontalStrip(&window);
        strip->setGeometry(0, 0, 200, 30);
        strip->setOnReorder([this](int from, int to) {
            reports.append({from, to});
            names.move(from, to);
            rebuild();
        });
        rebuild();
        window.show();
        drainEvents();
    }
    void rebuild()
    {
        strip->setItems(
            int(names.size()), [this](int i) { return names[i]; },
            [this](int i) {
                auto* tab = new QLabel(names[i]);
                tab->setFixedSize(60, 24);
                return tab;
            });
    }
    void drag(int index, int dx)
    {
        QWidget* item = strip->itemAt(index);
        const QPoint start(30, 12);
        QTest::mousePress(item, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)), item->mapToGlobal(QPointF(start + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(item, &move);
        QTest::mouseRelease(item, Qt::LeftButton, {}, start + QPoint(dx, 0));
        drainEvents();
    }

    QWidget window;
    IdeReorderableHorizontalStrip* strip = nullptr;
    QStringList names = {"a", "b", "c", "d", "e"};
    QList<QPair<int, int>> reports;
};

TEST(IdeReorderableHorizontalStrip, DropsReportTheFinalIndex)
{
    Strip s;
    EXPECT_EQ(s.strip->itemAt(1)->mapTo(s.strip, QPoint(0, 0)).x(), 64); // 60 + 4 spacing
    s.drag(0, 70); // the first tab's middle passes the second's
    EXPECT_EQ(s.reports, (QList<QPair<int, int>>{{0, 1}}));
    EXPECT_EQ(s.names, (QStringList{"b", "a", "c", "d", "e"}));

    s.drag(3, -250); // "d" to the front
    EXPECT_EQ(s.reports.last(), (QPair<int, int>{3, 0}));
    s.drag(2, 10); // not past a neighbour: nothing
    EXPECT_EQ(s.reports.size(), 2);
    EXPECT_EQ(s.names, (QStringList{"d", "b", "a", "c", "e"}));
}

// Tabs cut off at an edge stay reachable: the arrows show on the sides that
// hide tabs and scroll towards them, and the wheel scrolls the strip sideways.
TEST(IdeReorderableHorizontalStrip, HiddenItemsAreReachedByTheArrowsAndTheWheel)
{
    Strip s;
    s.strip->setOverflowButtons(true);
    drainEvents();
    QScrollBar* bar = s.strip->scrollBar();
    ASSERT_GT(bar->maximum(), 0) << "five tabs overflow 200 px";
    EXPECT_FALSE(s.strip->scrollBackButton()->isVisible());
    ASSERT_TRUE(s.strip->scrollForwardButton()->isVisible());
    QTest::mouseClick(s.strip->scrollForwardButton(), Qt::LeftButton);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(s.strip->scrollBackButton()->isVisible());
    while (s.strip->scrollForwardButton()->isVisible() && bar->value() < bar->maximum())
        QTest::mouseClick(s.strip->scrollForwardButton(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last tab comes into view";
    EXPECT_FALSE(s.strip->scrollForwardButton()->isVisible());

    // An up-and-down wheel over the tabs moves the strip back.
    QWidget* viewport = s.strip->scrollArea()->viewport();
    QWheelEvent wheel(QPointF(50, 12), viewport->mapToGlobal(QPointF(50, 12)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_LT(bar->value(), bar->maximum());
}

TEST(IdeReorderableHorizontalStrip, RemovingItemsPullsTheOffsetBackIntoRange)
{
    Strip s;
    QScrollBar* bar = s.strip->scrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    s.names = {"a", "b"};
    s.rebuild();
    drainEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
