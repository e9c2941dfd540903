#pragma once
// Screenshot views of the code editor's render box.

void registerEditorScreenshotViews();
