#pragma once
// Screenshot views of the toolchain setup panels.

void registerRuntimeSetupScreenshotViews();
