#include "view/publish_view/publish_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/publish_controller/controller_publish.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"

#include <QLabel>
#include <QVBoxLayout>

PublishView* PublishView::create()
{
    return new PublishView(appContainer().read(publishController), appContainer().read(hostingController),
                           NavigatorBackDestinationSource::application(), [] {
        ControllerNavigator& navigator = appContainer().read(navigatorController);
        navigator.popView(&navigator);
    });
}

QString PublishView::unavailableText()
{
    return QStringLiteral("Publishing is not available with the embedded backend");
}

PublishView::PublishView(ControllerPublish& publish, ControllerHosting& hosting, BackDestinationSource& backSource,
                         std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_publish(publish)
    , m_hosting(hosting)
{
    setObjectName(QStringLiteral("publishView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new OrvaneDashboardSubviewToolbar(std::move(onBack), backSource, nullptr, {}, ThemeHelper::surface, this));

    auto* body = new QVBoxLayout();
    body->setContentsMargins(32, 24, 32, 24);
    body->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Publish"), this);
    title->setObjectName(QStringLiteral("publishTitle"));
    QFont titleFont;
    titleFont.setPixelSize(TypeScale::headline);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeHelper::text.toQColor());
    title->setPalette(titlePalette);
    body->addWidget(title);

    auto* notice = new QLabel(unavailableText(), this);
    notice->setObjectName(QStringLiteral("publishUnavailable"));
    notice->setWordWrap(true);
    QFont noticeFont;
    noticeFont.setPixelSize(TypeScale::lead);
    notice->setFont(noticeFont);
    QPalette noticePalette = notice->palette();
    noticePalette.setColor(QPalette::WindowText, ThemeHelper::textMuted.toQColor());
    notice->setPalette(noticePalette);
    body->addWidget(notice);
    body->addStretch(1);
    column->addLayout(body, 1);
}
