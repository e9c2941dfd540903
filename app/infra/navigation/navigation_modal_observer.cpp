/*
 * Reduces pushes, pops, removals and replacements to single steps of one counter, and emits the
 * new count after each step.
 */
#include "infra/navigation/navigation_modal_observer.h"

#include "infra/navigation_service/app_routes.h"

bool NavigationModalObserver::isWorkspaceExitModal(const RouteInfo& route)
{
    return route.isPopup && route.name == AppRoutes::workspaceExitModal;
}

void NavigationModalObserver::onModalPushed(const RouteInfo& route)
{
    if (!isWorkspaceExitModal(route))
        return;
    ++m_workspaceExitCount;
    Q_EMIT workspaceExitCountChanged(m_workspaceExitCount);
}

void NavigationModalObserver::onModalRemoved(const RouteInfo& route)
{
    // A removal that finds the count at zero, such as that of a modal pushed before this observer
    // was attached, is ignored without a signal.
    if (!isWorkspaceExitModal(route) || m_workspaceExitCount == 0)
        return;
    --m_workspaceExitCount;
    Q_EMIT workspaceExitCountChanged(m_workspaceExitCount);
}

void NavigationModalObserver::didPush(const RouteInfo& route, const std::optional<RouteInfo>&)
{
    onModalPushed(route);
}

void NavigationModalObserver::didPop(const RouteInfo& route, const std::optional<RouteInfo>&)
{
    onModalRemoved(route);
}

void NavigationModalObserver::didRemove(const RouteInfo& route, const std::optional<RouteInfo>&)
{
    onModalRemoved(route);
}

void NavigationModalObserver::didReplace(const std::optional<RouteInfo>& newRoute,
                                         const std::optional<RouteInfo>& oldRoute)
{
    // Old first, then new: replacing one exit modal with another at count 1 emits 0 and then 1, so
    // listeners briefly see none open.
    if (oldRoute)
        onModalRemoved(*oldRoute);
    if (newRoute)
        onModalPushed(*newRoute);
}
