#pragma once

void registerEditorScreenScreenshotViews();
