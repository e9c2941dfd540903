#pragma once
// Screenshot views of the Firebase sign-in panel as the create screen's
// Firebase step shows it: the invitation to sign in, and the code field of
// the command line's own sign-in.

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews firebaseSignInScreenshotViews();
