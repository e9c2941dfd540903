#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "billing-accounting": the billing screen with its Accounting button;
// "billing-subscriptions": the subscriptions screen. Both over the program's
// own backend, so they show what the signed-in user's records give.
ScreenshotViews billingScreenshotViews();
