// The text styles set up ahead of the dashboard, while a signed-in start
// restores its session, are every one its first frame lays out.
#include "infra/theme_helper/text_style_warmup.h"
#include "view/dashboard_view/dashboard_screenshots.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include "support/fake_clock.h"
#include "support/font_requests.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adding or removing a font empties this thread's font engines.
void emptyFontEngines()
{
    const int id = QFontDatabase::addApplicationFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"_s);
    ASSERT_GE(id, 0);
    QFontDatabase::removeApplicationFont(id);
}

TEST(SignedInHomeStyles, TheDashboardsFirstFrameFindsEachOfItsTextStylesSetUp)
{
    OrvaneApplicationTheme::install();
    const auto firstFrame = [] {
        QMainWindow window;
        window.setCentralWidget(DashboardScreenshots::create(u"dashboard-projects"_s));
        window.resize(1440, 900);
        window.show();
        (void)window.grab();
    };
    // Without the set-up ahead the frame sets its styles up itself, and the
    // count sees them.
    emptyFontEngines();
    ASSERT_FALSE(fontRequestsWhile(firstFrame).isEmpty());

    emptyFontEngines();
    TextStyleWarmup::begin(DashboardView::firstFrameTextStyles());
    drainEvents();
    const QStringList late = fontRequestsWhile(firstFrame);
    EXPECT_TRUE(late.isEmpty()) << "set up by the frame itself (add them to DashboardView::firstFrameTextStyles):\n"
                                << late.join(u'\n').toStdString();
}

// Once the home's screen is being built, the set-up ahead stops where it is:
// the screen sets up what it lays out, and the rest would only hold its first
// frame back.
TEST(SignedInHomeStyles, TheSetUpAheadEndsWhenTheHomeIsBuilt)
{
    OrvaneApplicationTheme::install();
    QList<QFont> styles;
    for (const int size : {31, 33, 35, 37}) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(size);
        styles << font;
    }
    emptyFontEngines();
    TextStyleWarmup::setSignedInHome([styles] { return styles; });
    const QStringList asked = fontRequestsWhile([] {
        TextStyleWarmup::beginSignedInHome();
        QCoreApplication::processEvents(); // its first turn sets up the first style
        TextStyleWarmup::endSignedInHome();
        drainEvents();
    });
    // The first style only (a family without it asks for its fallback too).
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.filter(u"pixelSize: 31 "_s).size(), asked.size()) << asked.join(u'\n').toStdString();
}

} // namespace
