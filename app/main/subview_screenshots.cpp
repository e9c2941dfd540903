/*
 * Pairs four view names with functions that each build their screen anew through its own create()
 * when called; the main window passed to them goes unused.
 */
#include "main/subview_screenshots.h"

#include "view/feedback_view/feedback_view.h"
#include "view/marketplace_view/marketplace_view.h"
#include "view/publish_view/publish_view.h"
#include "view/support_view/support_view.h"

ScreenshotViews subviewScreenshotViews()
{
    return {{QStringLiteral("publish"), [](QMainWindow*) -> QWidget* { return PublishView::create(); }},
            {QStringLiteral("feedback"), [](QMainWindow*) -> QWidget* { return FeedbackView::create(); }},
            {QStringLiteral("marketplace"), [](QMainWindow*) -> QWidget* { return MarketplaceView::create(); }},
            {QStringLiteral("support"), [](QMainWindow*) -> QWidget* { return SupportView::create({}); }}};
}
