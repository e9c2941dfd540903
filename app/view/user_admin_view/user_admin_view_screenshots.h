#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "user-admin": the directory of a super admin over sample accounts (a banned
// one, one with a key, the administrator's own row); "user-admin-token" and
// "user-admin-key": the same with the token balance or the agent key dialog open.
ScreenshotViews userAdminScreenshotViews();
