/*
 * Pairs route names with functions that build the matching screens. routes() returns the map for
 * screens opened by a fixed name, while onGenerateRoute() answers for the project editor, whose
 * route also carries a duration. Neither function creates a widget itself: both hand back
 * builders, and a screen comes into being when its builder is called. Only the profile wizard, the
 * create screen and the support desk pass the route arguments on to create(). No state is kept
 * here between calls.
 */
#include "main/app_route_table.h"

#include "infra/navigation_service/app_routes.h"
#include "view/account_banned_view/account_banned_view.h"
#include "view/accounting_view/accounting_view.h"
#include "view/billing_view/billing_view.h"
#include "view/complete_profile_view/complete_profile_view.h"
#include "view/create_project_view/create_project_view.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/feedback_view/feedback_view.h"
#include "view/first_view/first_view.h"
#include "view/loading/loading_maintenance_view.h"
#include "view/loading/loading_no_internet_view.h"
#include "view/loading/loading_old_app_version_view.h"
#include "view/marketplace_view/marketplace_view.h"
#include "view/multi_account_view/multi_account_view.h"
#include "view/sales_admin_view/sales_admin_view.h"
#include "view/sales_team_view/sales_team_view.h"
#include "view/sales_view/sales_view.h"
#include "view/user_admin_view/user_admin_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "view/publish_view/publish_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "view/support_view/support_view.h"

namespace AppRouteTable {

// Fills a new map on each call, so a caller that changes its copy affects no other caller.
// QMap::insert replaces the value of a key that is already present: if two route constants held
// the same string, the later line would win without a warning.
QMap<QString, OrvaneNavigator::PageBuilder> routes()
{
    QMap<QString, OrvaneNavigator::PageBuilder> table;
    // The parameter is unnamed because this screen takes nothing from the route, so arguments sent
    // along with this name are dropped here. A screen that needs them has to forward them to
    // create(), as the profile wizard below does.
    table.insert(AppRoutes::firstView, [](const QVariant&) -> QWidget* { return FirstView::create(); });
    table.insert(AppRoutes::signInView, [](const QVariant&) -> QWidget* { return SignInView::create(); });
    table.insert(AppRoutes::multiAccountView, [](const QVariant&) -> QWidget* { return MultiAccountView::create(); });
    table.insert(AppRoutes::accountBannedView, [](const QVariant&) -> QWidget* { return AccountBannedView::create(); });
    // The profile wizard: edit mode only when the arguments are a CompleteProfileArgs.
    table.insert(AppRoutes::completeProfileView,
                 [](const QVariant& arguments) -> QWidget* { return CompleteProfileView::create(arguments); });
    // The create screen: a resume when the arguments are a CreateProjectResumeArgs.
    table.insert(AppRoutes::createProjectView,
                 [](const QVariant& arguments) -> QWidget* { return CreateProjectView::create(arguments); });
    table.insert(AppRoutes::billingView, [](const QVariant&) -> QWidget* { return BillingView::create(); });
    table.insert(AppRoutes::billingSubscriptionsView,
                 [](const QVariant&) -> QWidget* { return BillingSubscriptionsView::create(); });
    table.insert(AppRoutes::accountingView, [](const QVariant&) -> QWidget* { return AccountingView::create(); });
    table.insert(AppRoutes::publishView, [](const QVariant&) -> QWidget* { return PublishView::create(); });
    table.insert(AppRoutes::feedbackView, [](const QVariant&) -> QWidget* { return FeedbackView::create(); });
    table.insert(AppRoutes::marketplaceView, [](const QVariant&) -> QWidget* { return MarketplaceView::create(); });
    // The support desk: the project to select when the arguments are its id.
    table.insert(AppRoutes::supportView,
                 [](const QVariant& arguments) -> QWidget* { return SupportView::create(arguments); });
    table.insert(AppRoutes::salesView, [](const QVariant&) -> QWidget* { return SalesView::create(); });
    table.insert(AppRoutes::salesTeamView, [](const QVariant&) -> QWidget* { return SalesTeamView::create(); });
    table.insert(AppRoutes::salesAdminView, [](const QVariant&) -> QWidget* { return SalesAdminView::create(); });
    table.insert(AppRoutes::userAdminView, [](const QVariant&) -> QWidget* { return UserAdminView::create(); });
    table.insert(AppRoutes::dashboardView, [](const QVariant&) -> QWidget* { return DashboardView::create(); });
    table.insert(AppRoutes::maintenanceView, [](const QVariant&) -> QWidget* { return LoadingMaintenanceView::create(); });
    table.insert(AppRoutes::noInternetView, [](const QVariant&) -> QWidget* { return LoadingNoInternetView::create(); });
    table.insert(AppRoutes::oldAppVersionView,
                 [](const QVariant&) -> QWidget* { return LoadingOldAppVersionView::create(); });
    return table;
}

// An empty optional means that this factory does not know the name. The arguments are ignored both
// here and in the returned builder, so the editor has to learn which project to show in another
// way.
std::optional<OrvaneNavigator::PageRoute> onGenerateRoute(const QString& name, const QVariant&)
{
    // QString comparison is exact and case-sensitive, so a name with a suffix or in other letter
    // case also yields no route.
    if (name != AppRoutes::projectEditorView)
        return std::nullopt;
    // The builder is only stored in the route, so asking for the route does not yet create an
    // editor.
    return OrvaneNavigator::PageRoute{[](const QVariant&) -> QWidget* { return ProjectEditorView::create(); },
                                      std::chrono::milliseconds(0)};
}

} // namespace AppRouteTable
