/*
 * The event methods have empty bodies and ignore their arguments entirely.
 */
#include "utils/helper/analytics/product_analytics_helper.h"

void ProductAnalyticsHelper::projectOpened(const QString&) {}

void ProductAnalyticsHelper::billingViewed() {}

void ProductAnalyticsHelper::publishOpened(const QString&) {}
