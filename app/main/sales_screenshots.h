#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// The sales screens over a sample user document and sample endpoint replies:
// "sales" (a super admin's dashboard with a month of daily figures, a team
// override and both shortcuts), "sales-rep" (a rep whose code has expired),
// "sales-team" (a manager's team with two reps) and "sales-admin" (the
// organisation with one manager's card open).
ScreenshotViews salesScreenshotViews();
