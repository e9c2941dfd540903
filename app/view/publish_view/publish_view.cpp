/*
 * Builds the publishing page from the container's controllers and shows it as a notice page; the
 * controllers are only kept for the accessors.
 */
#include "view/publish_view/publish_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/publish_controller/controller_publish.h"

#include <QVBoxLayout>

PublishView* PublishView::create()
{
    // The view needs the callback in its constructor, while the action needs the view, so the
    // action is made first and bound afterwards.
    const NavigatorBackAction back;
    auto* view = new PublishView(appContainer().read(publishController), appContainer().read(hostingController),
                                 NavigatorBackDestinationSource::application(), back.callback());
    back.bind(view);
    return view;
}

QString PublishView::unavailableText()
{
    return QStringLiteral("Publishing is not available with the embedded backend");
}

PublishView::PublishView(ControllerPublish& publish, ControllerHosting& hosting, BackDestinationSource& backSource,
                         std::function<void()> onBack, QWidget* parent)
    : SubviewNoticePage(QStringLiteral("publishView"), QStringLiteral("Publish"), unavailableText(), backSource,
                        std::move(onBack), parent),
      m_publish(publish), m_hosting(hosting)
{
    // Takes up the spare height below the notice.
    body()->addStretch(1);
}
