#pragma once
// The publishing screen ("/PublishView"): its top bar with the back action, the
// title "Publish" and, with the embedded backend, the notice that publishing is
// not available.

#include "widgets/common/placeholder/subview_notice_page.h"

class ControllerHosting;
class ControllerPublish;

class PublishView : public SubviewNoticePage {
    Q_OBJECT
public:
    static PublishView* create();

    // The site tab's hosting controller and the screen's controller come from the container.
    PublishView(ControllerPublish& publish, ControllerHosting& hosting, BackDestinationSource& backSource,
                std::function<void()> onBack, QWidget* parent = nullptr);

    static QString unavailableText();

    ControllerPublish& publish() const { return m_publish; }
    ControllerHosting& hosting() const { return m_hosting; }

private:
    ControllerPublish& m_publish;
    ControllerHosting& m_hosting;
};
