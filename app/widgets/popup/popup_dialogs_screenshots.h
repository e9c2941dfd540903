#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "export-project-dialog": the export dialog of a project, the export folder
// in Documents chosen; "export-project-dialog-no-root": the same when no
// Documents folder can be written (only a chosen folder is left);
// "runtime-licence-dialog": licence terms a toolchain install asks to accept;
// "firebase-setup-dialog": the Connect Firebase dialog of a signed-in account
// with two projects; "firebase-setup-dialog-sign-in": the same signed out.
ScreenshotViews popupDialogScreenshotViews();
