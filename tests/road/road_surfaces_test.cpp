// The surfaces around the projects as a new user meets them on the embedded
// backend: the dashboard's wallet chip, its Support button and its feedback
// button, then, in a project of their own, the editor's Publish, its token
// chip and its Support button. Each opens its own screen, which says what it
// offers here (or that it needs a cloud backend), and its back button leads
// back where the user was. None of them does nothing.
//
// The marketplace's screen is not walked: no control of the program opens its
// route.
//
// Clicks and keys only; the screens' objects are only read. Every failure
// names its step.

#include "road_fixture.h"
#include "road_screens.h"
#include "road_walk.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/navigation_service/app_routes.h"
#include "view/billing_view/billing_view.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "view/publish_view/publish_view.h"
#include "view/support_view/support_view.h"
#include "widgets/billing/account_billing_chip_widget.h"
#include "widgets/billing/ide_token_balance_chip_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/support/dashboard_feedback_fab_widget.h"

#include "support/qt_printers.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One surface: the control that opens it, the route of its screen and what
// that screen says.
struct Surface {
    const char* step;
    std::function<QWidget*()> control;
    QString route;
    QStringList says;
};

class SurfacesRoad : public road::RoadFixture {
protected:
    void walkSurfaces(const QList<Surface>& surfaces)
    {
        for (const Surface& surface : surfaces) {
            SCOPED_TRACE(surface.step);
            const QStringList before = walk.pages();
            ASSERT_EQ(road::openScreen(walk, surface.control(), surface.route), QString());
            EXPECT_EQ(road::screenSays(walk, surface.says), QString());
            ASSERT_EQ(road::leaveScreen(walk, before), QString());
        }
    }
};

TEST_F(SurfacesRoad, EachSurfaceOpensItsScreenWhichSaysWhatItOffersHere)
{
    {
        SCOPED_TRACE("step 1: a new user signs in");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(QStringLiteral("hedy@surfaces.example"), QStringLiteral("Hedy Lamarr")), QString());
    }

    const auto dashboard = [&] { return walk.top<DashboardView>(); };
    {
        SCOPED_TRACE("step 2: the dashboard's wallet chip, Support and feedback button");
        ASSERT_NE(dashboard(), nullptr);
        walkSurfaces({
            {"the wallet chip", [&]() -> QWidget* { return dashboard()->findChild<AccountBillingChipWidget*>(); },
             AppRoutes::billingView, {QStringLiteral("Token balance"), BillingScreen::purchasesUnavailableText()}},
            {"the Support button", [&] { return dashboard()->toolbarButton(QStringLiteral("Support")); },
             AppRoutes::supportView, {SupportView::newTicketsUnavailableText()}},
            {"the feedback button", [&]() -> QWidget* { return dashboard()->findChild<DashboardFeedbackFabWidget*>(); },
             AppRoutes::feedbackView, {QStringLiteral("What each release brought."), QStringLiteral("No releases yet.")}},
        });
        if (HasFatalFailure())
            return;
    }

    {
        SCOPED_TRACE("step 3: in the user's own project, the editor's Publish, token chip and Support");
        ASSERT_EQ(walk.createWebProject(QStringLiteral("Surfaces Shop")), QString());
        const auto bar = [&] { return walk.editorView()->modeBar(); };
        ASSERT_TRUE(walk.waitFor([&] { return bar()->content().publishEnabled; }))
            << "Publish is dimmed for the project's owner: " << bar()->content().publishTooltip.toStdString();
        // The chip shows the balance the embedded backend granted the new
        // account, and the wallet it opens the same.
        const ControllerAccount& account = appContainer().read(controllerAccount);
        ASSERT_TRUE(walk.waitFor([&] {
            return account.tokenBalance() > 0 &&
                   bar()->tokenChip()->text() == IdeTokenBalanceChipWidget::label(account.tokenBalance(), false);
        })) << "the token chip shows \"" << bar()->tokenChip()->text().toStdString() << "\" for a balance of "
            << account.tokenBalance();
        const QString balance = IdeTokenBalanceChipWidget::label(account.tokenBalance(), false);
        walkSurfaces({
            {"Publish", [&]() -> QWidget* { return bar()->publishButton(); }, AppRoutes::publishView,
             {QStringLiteral("Publish"), PublishView::unavailableText()}},
            {"the token chip", [&]() -> QWidget* { return bar()->tokenChip(); }, AppRoutes::billingView,
             {balance, BillingScreen::purchasesUnavailableText()}},
            {"the editor's Support", [&]() -> QWidget* { return bar()->supportButton(); }, AppRoutes::supportView,
             {SupportView::newTicketsUnavailableText()}},
        });
    }
}

} // namespace
