#include "controller/navigator_controller/controller_navigator.h"

#include "infra/navigation_service/app_navigator.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"

#include <utility>

namespace {

bool isStaffRole(UserRole role)
{
    return role == UserRole::dev || role == UserRole::admin || role == UserRole::superAdmin;
}

} // namespace

ControllerNavigator::ControllerNavigator(Neighbours neighbours)
    : m_neighbours(std::move(neighbours)), m_routeStack{AppRoutes::firstView}
{
}

QString ControllerNavigator::currentRoute() const
{
    return m_routeStack.isEmpty() ? AppRoutes::firstView : m_routeStack.last();
}

AppNavigator* ControllerNavigator::navigator()
{
    return NavigationService::navigatorKey().currentState();
}

void ControllerNavigator::popRoute()
{
    if (m_routeStack.size() <= 1)
        m_routeStack = {AppRoutes::dashboardView};
    else
        m_routeStack.removeLast();
    Q_EMIT changed();
}

bool ControllerNavigator::moveTo(const QString& name, const QVariant& arguments, QStringList mirror,
                                 const std::function<bool(AppNavigator&)>& move, const std::function<void()>& afterMirror)
{
    AppNavigator* nav = navigator();
    if (nav && !nav->hasRoute(name, arguments)) {
        Q_EMIT routeUnavailable(name);
        return false;
    }
    QStringList before = std::exchange(m_routeStack, std::move(mirror));
    Q_EMIT changed();
    if (afterMirror)
        afterMirror();
    if (nav && !move(*nav)) {
        m_routeStack = std::move(before);
        Q_EMIT changed();
        return false;
    }
    return true;
}

void ControllerNavigator::navigate(const QString& name)
{
    moveTo(name, {}, {name}, [name](AppNavigator& nav) { return nav.pushNamedAndRemoveUntil(name, nullptr); });
}

void ControllerNavigator::push(const QString& name, const QVariant& arguments)
{
    moveTo(name, arguments, m_routeStack + QStringList{name},
           [name, arguments](AppNavigator& nav) { return nav.pushNamed(name, arguments); });
}

void ControllerNavigator::goToFirstView(QObject*)
{
    navigate(AppRoutes::firstView);
}

void ControllerNavigator::goToSignInView(QObject*)
{
    navigate(AppRoutes::signInView);
}

void ControllerNavigator::goToMultiAccountView(QObject*)
{
    navigate(AppRoutes::multiAccountView);
}

void ControllerNavigator::goToMaintenanceView(QObject*)
{
    navigate(AppRoutes::maintenanceView);
}

void ControllerNavigator::goToOldAppVersionView(QObject*)
{
    navigate(AppRoutes::oldAppVersionView);
}

void ControllerNavigator::goToAccountBannedView(QObject*)
{
    navigate(AppRoutes::accountBannedView);
}

void ControllerNavigator::goToDashboardView(QObject* context)
{
    if (m_neighbours.account->isUserBanned()) {
        goToAccountBannedView(context);
        return;
    }
    if (m_neighbours.account->needsProfileSetup()) {
        goToCompleteProfileView(context);
        return;
    }
    navigate(AppRoutes::dashboardView);
}

void ControllerNavigator::goToCompleteProfileView(QObject*, const QVariant& args)
{
    if (!args.isValid()) {
        navigate(AppRoutes::completeProfileView);
        return;
    }
    push(AppRoutes::completeProfileView, args);
}

void ControllerNavigator::goToProjectEditorView(QObject*)
{
    moveTo(
        AppRoutes::projectEditorView, {}, {AppRoutes::dashboardView, AppRoutes::projectEditorView},
        [](AppNavigator& nav) {
            return nav.pushNamedAndRemoveUntil(AppRoutes::projectEditorView, [](const RouteInfo& route) {
                return route.name == AppRoutes::dashboardView || route.name == AppRoutes::projectEditorView;
            });
        },
        [this] {
            NavigatorEvents& events = *m_neighbours.events;
            events.logProjectOpened(events.selectedProjectTypeId().value_or(QStringLiteral("unknown")));
        });
}

void ControllerNavigator::goToCreateProjectView(QObject*, const QVariant& resume)
{
    push(AppRoutes::createProjectView, resume);
}

void ControllerNavigator::goToBillingView(QObject*)
{
    moveTo(AppRoutes::billingView, {}, m_routeStack + QStringList{AppRoutes::billingView},
           [](AppNavigator& nav) { return nav.pushNamed(AppRoutes::billingView); },
           [this] { m_neighbours.events->logBillingViewed(); });
}

void ControllerNavigator::goToBillingSubscriptionsView(QObject*)
{
    push(AppRoutes::billingSubscriptionsView);
}

void ControllerNavigator::goToAccountingView(QObject*)
{
    push(AppRoutes::accountingView);
}

void ControllerNavigator::goToSalesView(QObject*)
{
    push(AppRoutes::salesView);
}

void ControllerNavigator::goToSalesTeamView(QObject*)
{
    push(AppRoutes::salesTeamView);
}

void ControllerNavigator::goToSalesAdminView(QObject*)
{
    push(AppRoutes::salesAdminView);
}

void ControllerNavigator::goToUserAdminView(QObject*)
{
    push(AppRoutes::userAdminView);
}

void ControllerNavigator::goToFeedbackView(QObject*)
{
    push(AppRoutes::feedbackView);
}

void ControllerNavigator::goToPublishView(QObject*)
{
    moveTo(AppRoutes::publishView, {}, m_routeStack + QStringList{AppRoutes::publishView},
           [](AppNavigator& nav) { return nav.pushNamed(AppRoutes::publishView); },
           [this] { m_neighbours.events->logPublishOpened(QStringLiteral("page")); });
}

void ControllerNavigator::goToSupportView(QObject*, const std::optional<QString>& projectId)
{
    push(AppRoutes::supportView, projectId ? QVariant(*projectId) : QVariant());
}

QCoro::Task<void> ControllerNavigator::openSupportView(QObject* context, std::optional<SupportAccessMode> accessMode,
                                                       std::optional<QString> projectId)
{
    QPointer<QObject> mounted = context;
    const UserRole role = m_neighbours.account->userRole().value_or(UserRole::member);
    SupportAccessMode mode = accessMode.value_or(SupportAccessMode::client);
    if (!accessMode && isStaffRole(role)) {
        auto chooseSupportAccessModeTask = m_neighbours.support->chooseSupportAccessMode(context);
        const std::optional<SupportAccessMode> chosen = co_await chooseSupportAccessModeTask;
        if (!chosen || !mounted)
            co_return;
        mode = *chosen;
    }
    m_neighbours.support->setSupportAccessMode(mode);
    if (mounted)
        goToSupportView(mounted, projectId);
}

void ControllerNavigator::popView(QObject* context)
{
    AppNavigator* nav = navigator();
    const std::optional<RouteInfo> route = nav ? nav->routeOf(context) : std::nullopt;
    const bool allowed = route && nav->allowsPop(route->id);
    // A screen with a pop guard that refuses stays; its guard took the pop over.
    if (route && !allowed && nav->hasPopGuard(route->id))
        return;
    if (!route || !allowed || (nav->isFirst(route->id) && !nav->canPop())) {
        goToDashboardView(context);
        return;
    }
    nav->pop();
    popRoute();
}

bool ControllerNavigator::popNoInternetOverlay()
{
    return false;
}
