#include "view/billing_view/billing_view_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/billing_controller/controller_billing.h"
#include "view/billing_view/billing_view.h"

ScreenshotViews billingScreenshotViews()
{
    return {{QStringLiteral("billing-accounting"),
             [](QMainWindow*) -> QWidget* {
                 return new BillingView(appContainer().read(billingController), 125000, true,
                                        NavigatorBackDestinationSource::application(), [] {}, [] {}, [] {});
             }},
            {QStringLiteral("billing-subscriptions"), [](QMainWindow*) -> QWidget* {
                 return BillingSubscriptionsView::create();
             }}};
}
