#pragma once
// The marketplace screen ("/MarketplaceView"): its title and, with the embedded
// backend, the notice that the marketplace is not available.

#include "widgets/common/placeholder/subview_notice_page.h"

class ControllerMarketplace;

class MarketplaceView : public SubviewNoticePage {
    Q_OBJECT
public:
    static MarketplaceView* create();

    MarketplaceView(ControllerMarketplace& controller, BackDestinationSource& backSource, std::function<void()> onBack,
                    QWidget* parent = nullptr);

    static QString unavailableText();
    ControllerMarketplace& controller() const { return m_controller; }

private:
    ControllerMarketplace& m_controller;
};
