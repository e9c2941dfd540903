#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"

#include "infra/theme_helper/theme_helper.h"

#include <QMenu>

DashboardProfileMenuWidget::DashboardProfileMenuWidget(const QString& displayName, std::function<void()> onSignOut,
                                                       QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("DashboardProfileMenu"));
    const QString initial = displayName.trimmed().isEmpty() ? QStringLiteral("?") : displayName.trimmed().left(1).toUpper();
    setText(initial);
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 17px; font-weight: 700; }"
                                 "QToolButton::menu-indicator { image: none; }")
                      .arg(ThemeHelper::primary.css(), ThemeHelper::white.css()));
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Sign out"), this, [onSignOut] {
        if (onSignOut)
            onSignOut();
    });
    setMenu(menu);
}
