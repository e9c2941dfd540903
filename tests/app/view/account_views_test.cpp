/*
 * Drives the account screens (sign-in, banned, start-up retry) and their decorations as real
 * widgets. Most screen tests build a ControllerAccount over the fixture's fakes, act on a button,
 * drain the event loop and then read the fakes' recorded moves and messages. The retry test
 * instead goes through the application's container and navigator, moving a fake clock by hand. The
 * background and tagline tests need no controller and compare geometry and pixels.
 */
#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "main/orvane_builder_app.h"
#include "orvane/platform/google_sign_in.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/text_style_warmup.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/window/launch_screen_holder.h"
#include "infra/navigation_service/app_routes.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "view/account_banned_view/account_banned_view.h"
#include "view/multi_account_view/multi_account_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "widgets/account/account_entrance.h"
#include "widgets/account/account_tagline.h"
#include "widgets/account/ambient_background.h"
#include "widgets/account/sign_in_button_widget.h"
#include "widgets/loading/orvane_spinner.h"

#include "support/account_fakes.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "support/font_requests.h"
#include "support/message_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace account_test;
using orvane::platform::GoogleSignInAccount;
using orvane::platform::GoogleSignInErrorCode;
using orvane::platform::GoogleSignInException;

// Holds the fakes that a test scripts and reads after the controller has used them. A test builds
// its own controller from quietDependencies(), after scripting the chooser if it needs one.
class AccountViews : public ::testing::Test {
protected:
    // The switch is static and outlasts the test, so TearDown turns animations on again for
    // whatever runs next.
    void SetUp() override { AccountEntrance::setAnimationsEnabled(false); }
    void TearDown() override { AccountEntrance::setAnimationsEnabled(true); }

    // Nobody signed in; the neighbours answer at once. The screens' moves are
    // in `events`, their messages in `navigation->messages`.
    ControllerAccount::Dependencies quietDependencies()
    {
        // Authentication and navigation are the fixture's own objects, so a test can still reach
        // them. The other neighbours are made anew on each call, and two controllers would not
        // share them.
        return {authentication, std::make_shared<CrudAccountUserDocuments>(),
                std::make_shared<MemoryAccountLocalCopy>(), std::make_shared<FakeAccountServices>("views"),
                std::make_shared<RecordingAccountNeighbours>(neighbourEvents), navigation};
    }

    // Order matters here: the clock comes before the scope that takes it, and the two lists before
    // the fakes that are built with them. Destruction runs the other way round.
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QStringList events;
    QStringList neighbourEvents;
    std::shared_ptr<FakeAccountAuthentication> authentication = std::make_shared<FakeAccountAuthentication>(neighbourEvents);
    std::shared_ptr<FakeAccountNavigation> navigation = std::make_shared<FakeAccountNavigation>(events);
};

TEST_F(AccountViews, SignInShowsTheGoogleButtonOnlyWhereOfferedAndNotWhileSigningIn)
{
    // Stays unanswered until the test calls fail(), which keeps the controller in its signing-in
    // state long enough to look at the screen.
    PendingResult<GoogleSignInAccount> chooser;
    authentication->chooser = [&](QObject*) { return chooser.get(); };
    ControllerAccount controller(quietDependencies());

    // Without the offer the button is not created at all, so the accessor gives null and not a
    // hidden button.
    SignInView hidden(controller, false);
    EXPECT_EQ(hidden.googleButton(), nullptr);
    const QStringList texts = [&] {
        QStringList found;
        for (QLabel* label : hidden.findChildren<QLabel*>())
            found << label->text();
        return found;
    }();
    EXPECT_TRUE(texts.contains("Welcome back"));
    EXPECT_TRUE(texts.contains("Sign in to continue building"));

    SignInView view(controller, true);
    view.resize(1280, 800);
    // isVisible() is false for the children of a window that is not shown, so the visibility
    // checks below depend on this call.
    view.show();
    ASSERT_NE(view.googleButton(), nullptr);
    EXPECT_EQ(view.googleButton()->text(), "Continue with Google");
    EXPECT_TRUE(view.googleButton()->isVisible());
    EXPECT_FALSE(view.progressIndicator()->isVisible());

    QTest::mouseClick(view.googleButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(controller.isSigningIn());
    EXPECT_FALSE(view.googleButton()->isVisible()) << "no second sign-in can start";
    EXPECT_TRUE(view.progressIndicator()->isVisible());

    // Closing the chooser shows nothing and gives the button back.
    chooser.fail(GoogleSignInException(GoogleSignInErrorCode::canceled, "closed"));
    drainEvents();
    EXPECT_FALSE(controller.isSigningIn());
    EXPECT_TRUE(view.googleButton()->isVisible());
    EXPECT_FALSE(view.progressIndicator()->isVisible());
    // Cancelling is the user's own choice, so it causes neither a move to another screen nor a
    // message.
    EXPECT_TRUE(events.isEmpty()) << events.join("; ").toStdString();
    EXPECT_TRUE(navigation->messages.isEmpty()) << navigation->messages.join("; ").toStdString();
}

// The text styles set up ahead of the sign-in screen, while a start without a
// session checks its connection, are every one its first frame lays out.
TEST_F(AccountViews, TheSignInScreensFirstFrameFindsEachOfItsTextStylesSetUp)
{
    ControllerAccount controller(quietDependencies());
    // The height is fixed at 900, the height of the window below. The source is static, so it is
    // taken away again once the second frame has been measured.
    CustomTextSize::setHeightSource([] { return 900.0; });
    const auto firstFrame = [&] {
        QMainWindow window;
        // The window takes ownership, so view and window are gone at the end of each call and the
        // second measurement builds the screen from nothing.
        window.setCentralWidget(new SignInView(controller, true));
        window.resize(1440, 900);
        window.show();
        (void)window.grab();
    };
    // Adding or removing a font empties this thread's font engines.
    const auto emptyFontEngines = [] {
        // The font is added only to be removed again. The file has to exist on the machine that
        // runs the test.
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        ASSERT_GE(id, 0);
        QFontDatabase::removeApplicationFont(id);
    };
    emptyFontEngines();
    // This control run shows that a frame without the set-up does ask for fonts; otherwise the
    // empty list expected later would prove nothing.
    ASSERT_FALSE(fontRequestsWhile(firstFrame).isEmpty()) << "without the set-up the frame makes its styles itself";

    // The control run has filled the engines, so they are emptied again before the set-up gets its
    // turn.
    emptyFontEngines();
    TextStyleWarmup::begin(SignInView::firstFrameTextStyles());
    // Gives the set-up its turns of the event loop before the frame is measured.
    drainEvents();
    const QStringList late = fontRequestsWhile(firstFrame);
    CustomTextSize::setHeightSource({});
    EXPECT_TRUE(late.isEmpty()) << "set up by the frame itself (add them to SignInView::firstFrameTextStyles):\n"
                                << late.join(u'\n').toStdString();
}

TEST_F(AccountViews, TheBannedScreenCannotBePoppedAndSignsOut)
{
    ControllerAccount controller(quietDependencies());
    OrvaneNavigator::Options options;
    // A plain page lies underneath, so a refused pop cannot be explained by the banned screen
    // being the only page.
    options.routes.insert(AppRoutes::dashboardView, [](const QVariant&) { return new QWidget; });
    options.routes.insert(AppRoutes::accountBannedView,
                          [&](const QVariant&) -> QWidget* { return new AccountBannedView(controller); });
    options.initialRoute = AppRoutes::dashboardView;
    OrvaneNavigator navigator(options);
    ASSERT_TRUE(navigator.pushNamed(AppRoutes::accountBannedView));
    const std::optional<RouteInfo> banned = navigator.topRoute();
    ASSERT_TRUE(banned);
    EXPECT_FALSE(navigator.allowsPop(banned->id));

    auto* view = qobject_cast<AccountBannedView*>(navigator.topPage());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->signOutButton()->text(), "Sign out");
    view->signOutButton()->click();
    drainEvents();
    // The move is recorded by the fake navigation the controller was given; the navigator built
    // above is not what it is read from.
    EXPECT_EQ(events, QStringList{"go " + AppRoutes::signInView});
    EXPECT_TRUE(navigation->messages.isEmpty());
}

TEST_F(AccountViews, TryAgainRunsTheStartUpWhichEndsOnSignIn)
{
    MessageCapture messages;
    // This test reads from the application's container, as the last check does, and not from the
    // fixture's fakes.
    appContainer().read(launchScreenHolder).hold();
    FakeWindowManager manager;
    QMainWindow window;
    auto* root = new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(&manager, AppRoutes::multiAccountView),
                                      &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    drainEvents();
    auto* view = qobject_cast<MultiAccountView*>(root->navigator()->topPage());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->tryAgainButton()->text(), "Try Again");

    QTest::mouseClick(view->tryAgainButton(), Qt::LeftButton);
    // The start-up reads the local backend on worker threads: on a loaded
    // machine that takes more rounds than any fixed count, so the bound is
    // wall-clock time.
    QElapsedTimer waited;
    waited.start();
    // Each round moves the fake clock by 100 ms while `waited` measures real time. The whole page
    // list is compared, so the retry page must be gone and not merely covered.
    while (root->navigator()->pageNames() != QStringList{AppRoutes::signInView} && waited.elapsed() < 60000)
        clock.advance(100ms);
    EXPECT_EQ(root->navigator()->pageNames(), QStringList{AppRoutes::signInView});
    EXPECT_FALSE(appContainer().read(controllerAccount).isUserSignedIn());
}

TEST(AmbientBackground, GlowsInTheTopRightCornerAndLetsThePointerThrough)
{
    AmbientBackground background;
    EXPECT_TRUE(background.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The circle runs over two edges: it starts 120 above the top, and 720 + 360 = 1080 is 80
    // beyond the width of 1000.
    EXPECT_EQ(AmbientBackground::glowCircle(QSize(1000, 700)), QRectF(720, -120, 360, 360));

    background.resize(400, 300);
    const QImage image = background.grab().toImage();
    // Positions come from the image's own size, since a grab on a high-density screen has more
    // pixels than the widget's 400 by 300.
    const QColor corner = image.pixelColor(image.width() - 2, 2);
    const QColor far = image.pixelColor(2, image.height() - 2);
    // An exact match: the glow must add nothing at all in the opposite corner.
    EXPECT_EQ(far, QColor(ThemeHelper::surface));
    EXPECT_GT(corner.red(), far.red()) << "the primary glow shows in the corner";
}

TEST(AmbientBackground, CoversItsParentThroughEveryResize)
{
    QWidget screen;
    screen.resize(640, 480);
    auto* background = new AmbientBackground(&screen);
    // The parent has no layout and is not shown yet, so the background must take its size when it
    // is constructed.
    EXPECT_EQ(background->geometry(), QRect(0, 0, 640, 480));
    screen.show();
    // A hidden widget holds its resize event back until it is shown, so the screen is shown before
    // this resize.
    screen.resize(1024, 680);
    EXPECT_EQ(background->geometry(), QRect(0, 0, 1024, 680));
}

// The tagline is drawn as a rich text label with that line height draws it:
// the same size and the same pixels, at each size the sign-in screen uses,
// with a line that falls back to another font for a character.
TEST(AccountTagline, DrawsWhatARichTextLabelOfItsLineHeightDraws)
{
    const QStringList lines = {QStringLiteral("Build complete products with AI."),
                               QStringLiteral("Design, develop, and deploy — all in one place. \u2603")};
    for (const int pixelSize : {13, 16, 21}) {
        SCOPED_TRACE(pixelSize);
        QFont font(ThemeHelper::fontFamily);
        // Pixels instead of points keep the result independent of the screen's resolution setting.
        font.setPixelSize(pixelSize);
        QPalette palette;
        palette.setColor(QPalette::WindowText, QColor(ThemeHelper::textMuted));
        palette.setColor(QPalette::Window, QColor(ThemeHelper::surface));

        QLabel label(QStringLiteral("<div style=\"line-height: 160%;\">") + lines.join(QStringLiteral("<br>")) +
                     QStringLiteral("</div>"));
        AccountTagline tagline(lines, 160);
        // Font, palette and background fill are the same for both, so a differing pixel can only
        // come from how the text is laid out and drawn.
        for (QWidget* widget : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&tagline)}) {
            widget->setFont(font);
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
        }
        EXPECT_EQ(tagline.sizeHint().height(), label.sizeHint().height());
        // The line break is a matter of layout only; assistive tools get the lines as one text
        // joined by spaces.
        EXPECT_EQ(tagline.accessibleName(), lines.join(QLatin1Char(' ')));
        // Both take the label's size, because images of different sizes never compare equal.
        const QSize size(label.sizeHint().width(), label.sizeHint().height());
        label.resize(size);
        tagline.resize(size);
        EXPECT_EQ(tagline.grab().toImage(), label.grab().toImage());
    }
}

} // namespace
