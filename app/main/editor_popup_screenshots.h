#pragma once
// Screenshot views of the editor control's popups: completion with snippets
// and its detail panel, code actions, the hover card, the signature card and
// the context menu.

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews scrivelPopupScreenshotViews();
