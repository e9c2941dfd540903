/*
 * The shared observer is created on first use and never deleted.
 */
#include "utils/helper/analytics/analytics_route_observer.h"

AnalyticsRouteObserver& AnalyticsRouteObserver::instance()
{
    static AnalyticsRouteObserver* observer = new AnalyticsRouteObserver();
    return *observer;
}
