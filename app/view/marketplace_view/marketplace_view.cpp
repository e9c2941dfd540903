/*
 * Builds a notice page whose text says that the marketplace is unavailable; the controller is only
 * stored for controller() to hand out. create() connects the page to the application's controller,
 * back destination and back action.
 */
#include "view/marketplace_view/marketplace_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/marketplace_controller/controller_marketplace.h"
#include "controller/navigator_controller/controller_navigator.h"

#include <QVBoxLayout>

MarketplaceView* MarketplaceView::create()
{
    const NavigatorBackAction back;
    auto* view = new MarketplaceView(appContainer().read(marketplaceController),
                                     NavigatorBackDestinationSource::application(), back.callback());
    // The constructor needs the callback before the view exists, so the back action is made first
    // and bound to the finished view here.
    back.bind(view);
    return view;
}

QString MarketplaceView::unavailableText()
{
    return QStringLiteral("The marketplace is not available with the embedded backend");
}

MarketplaceView::MarketplaceView(ControllerMarketplace& controller, BackDestinationSource& backSource,
                                 std::function<void()> onBack, QWidget* parent)
    : SubviewNoticePage(QStringLiteral("marketplaceView"), QStringLiteral("Marketplace"), unavailableText(), backSource,
                        std::move(onBack), parent),
      m_controller(controller)
{
    body()->addStretch(1);
}
