// The text styles set up ahead of the dashboard, while a signed-in start
// restores its session, are every one its first frame lays out.
#include "infra/theme_helper/text_style_warmup.h"
#include "view/dashboard_view/dashboard_screenshots.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include "support/fake_clock.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList fontRequests;

// The font database reports each font request it matches, that is each font
// engine it sets up, in this category, with the request's family, weight and
// size.
void recordFontRequest(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category) == "qt.text.font.match"_L1 &&
        message.startsWith(u"QFontDatabasePrivate::match"_s))
        fontRequests << message.simplified();
}

QStringList fontRequestsWhile(const std::function<void()>& work)
{
    QLoggingCategory::setFilterRules(u"qt.text.font.match.debug=true"_s);
    fontRequests.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordFontRequest);
    work();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    return fontRequests;
}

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

} // namespace
