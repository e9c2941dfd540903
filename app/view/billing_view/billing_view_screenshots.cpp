#include "view/billing_view/billing_view_screenshots.h"

#include "controller/app_wiring/navigator_back_destination_source.h"
#include "view/billing_view/billing_view_least.h"

ScreenshotViews billingScreenshotViews()
{
    return {{QStringLiteral("billing-accounting"), [](QMainWindow*) -> QWidget* {
                 return new BillingViewLeast(true, NavigatorBackDestinationSource::application(), [] {}, [] {});
             }}};
}
