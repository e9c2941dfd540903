/*
 * Holds the one process-wide key through which a navigator is found, along with the empty
 * NavigatorObserver hooks. attach() stores the navigator and a guarded pointer to its QObject.
 * Both getters test the guarded pointer, so once that object is destroyed they give null even if
 * detach() was not called.
 */
#include "infra/navigation_service/navigation_service.h"

#include "infra/navigation_service/app_navigator.h"

#include <QObject>

void NavigatorObserver::didPush(const RouteInfo&, const std::optional<RouteInfo>&) {}
void NavigatorObserver::didPop(const RouteInfo&, const std::optional<RouteInfo>&) {}
void NavigatorObserver::didRemove(const RouteInfo&, const std::optional<RouteInfo>&) {}
void NavigatorObserver::didReplace(const std::optional<RouteInfo>&, const std::optional<RouteInfo>&) {}

AppNavigator* NavigatorKey::currentState() const
{
    return m_object ? m_navigator : nullptr;
}

QObject* NavigatorKey::currentContext() const
{
    return m_object ? m_object.data() : nullptr;
}

void NavigatorKey::attach(AppNavigator* navigator)
{
    m_navigator = navigator;
    m_object = navigator ? navigator->navigatorObject() : nullptr;
}

void NavigatorKey::detach(AppNavigator* navigator)
{
    // After attach(A) and attach(B), a late detach(A) must leave B in place.
    if (m_navigator != navigator)
        return;
    m_navigator = nullptr;
    m_object = nullptr;
}

namespace NavigationService {
NavigatorKey& navigatorKey()
{
    static NavigatorKey key;
    return key;
}
} // namespace NavigationService
