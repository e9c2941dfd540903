#include "view/billing_view/billing_view_least.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/navigation/route_unavailable_notice_least.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/accounting/accounting_access.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BillingViewLeast* BillingViewLeast::create()
{
    const auto& user = appContainer().read(controllerAccount).userModel();
    // With no signed-in user the role is not read and the button is left out.
    const bool staff = user && AccountingAccess::roleMayOpen(user->userRole);
    return new BillingViewLeast(
        staff, NavigatorBackDestinationSource::application(),
        [] {
            // The navigator is looked up when the button is pressed, not kept from the time the
            // page was built.
            ControllerNavigator& navigator = appContainer().read(navigatorController);
            navigator.popView(&navigator);
        },
        [] {
            ControllerNavigator& navigator = appContainer().read(navigatorController);
            navigator.goToAccountingView(&navigator);
        });
}

// When showsAccounting is false, m_accounting keeps its null initial value, so callers of
// accountingButton() must check for null.
BillingViewLeast::BillingViewLeast(bool showsAccounting, BackDestinationSource& backSource,
                                   std::function<void()> onBack, std::function<void()> openAccounting,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("billingView"));
    // Without this a child widget would not paint the Window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QList<QWidget*> trailing;
    if (showsAccounting) {
        m_accounting = new QPushButton(QStringLiteral("Accounting"));
        m_accounting->setIcon(MaterialIcons::icon(QStringLiteral("analytics"), 16, ThemeHelper::text.toQColor()));
        // The toolbar's row is shorter than the outlined style's padding asks,
        // so the button keeps a smaller vertical padding to show its label whole.
        ButtonStyle style = ThemeHelper::orvaneOutlinedButtonStyle();
        style.padding = QMarginsF(14, 6, 14, 6);
        OrvaneApplicationTheme::setButtonStyle(m_accounting, style);
        // The callback is captured by copy because the constructor's parameter is gone by the time
        // of a click.
        connect(m_accounting, &QPushButton::clicked, this, [openAccounting] { openAccounting(); });
        trailing.append(m_accounting);
    }
    column->addWidget(new OrvaneDashboardSubviewToolbar(std::move(onBack), backSource, nullptr, trailing,
                                                        ThemeHelper::surface, this));
    auto* notice = new QLabel(RouteUnavailableNoticeLeast::text(AppRoutes::billingView), this);
    QFont font;
    font.setPixelSize(TypeScale::lead);
    notice->setFont(font);
    notice->setAlignment(Qt::AlignCenter);
    QPalette noticePalette = notice->palette();
    noticePalette.setColor(QPalette::WindowText, ThemeHelper::textMuted.toQColor());
    notice->setPalette(noticePalette);
    // The stretch of 1 gives the notice all the height the toolbar leaves, so its text sits in the
    // middle of that space.
    column->addWidget(notice, 1);
}
