#pragma once
// "attach-files-chooser": the chooser that picks files to attach to a chat
// message, over a folder of pictures, a recording, documents and a folder with
// long names, laid over the window as the chooser opens over it.

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews fileDialogChooserScreenshotViews();
