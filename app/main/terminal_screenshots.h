#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "terminal-panel": the terminal with three session tabs; the active one
// holds a line written before any command, a coloured test run and a failing
// git command; the third runs a command, so every tab shows "Running…".
ScreenshotViews terminalScreenshotViews();
