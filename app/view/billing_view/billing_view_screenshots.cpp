/*
 * Pairs two picture names with functions that build a wallet screen only when they are called, so
 * asking for the list creates no widget.
 */
#include "view/billing_view/billing_view_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/billing_controller/controller_billing.h"
#include "view/billing_view/billing_view.h"

namespace {

// A picture's controls lead nowhere.
class StillRoutes final : public BillingRoutes {
public:
    void back(QWidget*) override {}
    void openAccounting() override {}
    void openSubscriptions() override {}
};

} // namespace

ScreenshotViews billingScreenshotViews()
{
    return {{QStringLiteral("billing-accounting"),
             [](QMainWindow*) -> QWidget* {
                 // The balance and the accounting flag are fixed here, so the Accounting button
                 // shows whatever role the signed-in user has.
                 return new BillingView(appContainer().read(billingController), 125000, true,
                                        NavigatorBackDestinationSource::application(), std::make_shared<StillRoutes>());
             }},
            {QStringLiteral("billing-subscriptions"), [](QMainWindow*) -> QWidget* {
                 return BillingSubscriptionsView::create();
             }}};
}
