/*
 * The setup coroutine finishes without suspending on anything, so awaiting it costs nothing.
 */
#include "utils/helper/analytics/analytics_helper.h"

AnalyticsHelper& AnalyticsHelper::instance()
{
    static AnalyticsHelper helper;
    return helper;
}

QCoro::Task<void> AnalyticsHelper::initGoogleAnalytics()
{
    co_return;
}
