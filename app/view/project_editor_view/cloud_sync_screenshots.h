#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "save-dialog": the Save dialog over a small project with two saved versions
// and unsaved edits, on its Changes tab; "save-dialog-history": its History
// tab over five versions saved over two weeks by three members, some with
// notes longer than their row.
ScreenshotViews cloudSyncScreenshotViews();
