#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "accounting": the accounting screen over a sample ledger of a few months
// (payments of every type, AI usage, subscriptions with unrecorded periods);
// "accounting-fallback": the same with the subscriptions collection refused
// and one unreadable row.
ScreenshotViews accountingScreenshotViews();
