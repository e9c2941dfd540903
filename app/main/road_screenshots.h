#pragma once
// The screens of a new user's road, one view each: the dashboard with the
// project just made, the create screen while it sets the project up, and the
// editor with the project's page open, a selection and two carets.

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews roadScreenshotViews();
