#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "billing-accounting": the billing screen's bar with its Accounting button.
ScreenshotViews billingScreenshotViews();
