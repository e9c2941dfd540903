#pragma once
// Screenshot views of the create screen over scripted neighbours:
// "create-project-basics" (a web stack chosen, the locked "Soon" tile, the
// advanced options open), "create-project-provisioning" (the progress ring
// part-way), "create-project-firebase" (the Firebase step with its panel).
// The breakpoints show with ORVANE_SCREENSHOT_SIZE: a window 688 px wide puts
// the two panels side by side (640 px for them), 687 px one above the other;
// below 568 px the step rail is compact.

#include <QStringList>

class QWidget;

namespace CreateProjectScreenshots {
QStringList names();
QWidget* create(const QString& name);
} // namespace CreateProjectScreenshots
