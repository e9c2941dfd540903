/*
 * Offers one screenshot, "publish", built by PublishView::create(); the window argument is unused.
 */
#include "view/publish_view/publish_view_screenshots.h"

#include "view/publish_view/publish_view.h"

ScreenshotViews publishScreenshotViews()
{
    return {{QStringLiteral("publish"), [](QMainWindow*) -> QWidget* { return PublishView::create(); }}};
}
