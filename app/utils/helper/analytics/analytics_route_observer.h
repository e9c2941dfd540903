#pragma once
// Reports a screen view for every page that comes to the front. Stand-in until
// the analytics issue lands: it watches the navigator and reports nothing.

#include "utils/navigation_service/app_navigator.h"

class AnalyticsRouteObserver : public NavigatorObserver {
public:
    static AnalyticsRouteObserver& instance();
};
