#include "infra/analytics/analytics_route_observer.h"

#include "infra/analytics/analytics_helper.h"
#include "infra/crash/guarded_scope.h"

#include <algorithm>

namespace {

bool isPage(const std::optional<RouteInfo>& route)
{
    return route && !route->isPopup;
}

} // namespace

AnalyticsRouteObserver& AnalyticsRouteObserver::instance()
{
    static AnalyticsRouteObserver* observer = new AnalyticsRouteObserver();
    return *observer;
}

AnalyticsRouteObserver::AnalyticsRouteObserver(ScreenSink sink) : m_sink(std::move(sink))
{
    if (!m_sink)
        m_sink = [](const QString& name) { GuardedScope::start(AnalyticsHelper::instance().sendAnalyticsScreen(name)); };
}

void AnalyticsRouteObserver::subscribe(RouteAware* aware, quint64 routeId)
{
    if (!aware)
        return;
    const std::pair<RouteAware*, quint64> entry{aware, routeId};
    if (std::find(m_subscriptions.begin(), m_subscriptions.end(), entry) == m_subscriptions.end())
        m_subscriptions.push_back(entry);
}

void AnalyticsRouteObserver::unsubscribe(RouteAware* aware)
{
    std::erase_if(m_subscriptions, [aware](const auto& entry) { return entry.first == aware; });
}

void AnalyticsRouteObserver::didPush(const RouteInfo& route, const std::optional<RouteInfo>& previous)
{
    if (route.isPopup)
        return;
    sendScreen(route);
    if (isPage(previous))
        tell(previous->id, &RouteAware::didPushNext);
    tell(route.id, &RouteAware::didPush);
}

void AnalyticsRouteObserver::didPop(const RouteInfo& route, const std::optional<RouteInfo>& previous)
{
    if (!isPage(previous))
        return;
    sendScreen(previous);
    if (!route.isPopup) {
        tell(previous->id, &RouteAware::didPopNext);
        tell(route.id, &RouteAware::didPop);
    }
}

void AnalyticsRouteObserver::didReplace(const std::optional<RouteInfo>& newRoute, const std::optional<RouteInfo>&)
{
    if (isPage(newRoute))
        sendScreen(newRoute);
}

void AnalyticsRouteObserver::sendScreen(const std::optional<RouteInfo>& route)
{
    const QString name = route ? route->name.trimmed() : QString();
    if (!name.isEmpty() && m_sink)
        m_sink(name);
}

void AnalyticsRouteObserver::tell(quint64 routeId, void (RouteAware::*event)())
{
    // A copy: a screen may unsubscribe while being told.
    const auto subscriptions = m_subscriptions;
    for (const auto& [aware, id] : subscriptions)
        if (id == routeId)
            (aware->*event)();
}
