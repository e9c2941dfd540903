/*
 * Builds the whole screen once, in the constructor: a column capped at maxWidth holds the badge,
 * the title, the explanation and the sign-out button, and setCentre hands that column to the base
 * class. Nothing here follows the account's state, so the view itself does not react when the ban
 * changes. create() supplies the application's account controller, which is held by reference and
 * must outlive the view.
 */
#include "view/account_banned_view/account_banned_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/account/account_icons.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int badgeSize = 56;

// The small square badge with the red blocking symbol.
class BannedBadge final : public QWidget {
public:
    explicit BannedBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(badgeSize, badgeSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(ThemeHelper::danger.at(0.35)), 1.0));
        painter.setBrush(QColor(ThemeHelper::danger.at(0.12)));
        // The 1-pixel pen is centred on the path, so the 56-pixel square is inset by half a pixel
        // and the outline runs from 0.5 to 55.5. The stroke then covers whole pixels at the edge
        // instead of being cut in half by the widget's bounds.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        AccountIcons::paintGlyph(painter, QRectF(rect()), AccountIcons::block, 28, QColor(ThemeHelper::danger));
    }
};

} // namespace

AccountBannedView::AccountBannedView(ControllerAccount& controller, QWidget* parent)
    : AccountNoticeScreen(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("AccountBannedView"));
    OrvaneNavigator::setPopScope(this, false);

    auto* column = new QWidget(this);
    column->setMaximumWidth(maxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    addNotice(layout, new BannedBadge, QStringLiteral("Account banned"),
              QStringLiteral("This account cannot use Orvane Rezidez. Sign out and contact "
                             "support if you think this is a mistake."),
              ThemeHelper::textSecondary);
    m_signOut = new QPushButton(QStringLiteral("Sign out"));
    m_signOut->setDefault(true); // the theme's filled primary button
    m_signOut->setAutoDefault(false);
    layout->addWidget(m_signOut, 0, Qt::AlignHCenter);
    connect(m_signOut, &QPushButton::clicked, this, [this] { GuardedScope::start(m_controller.signOut()); });

    setCentre(column);
}

AccountBannedView* AccountBannedView::create()
{
    return new AccountBannedView(appContainer().read(controllerAccount));
}
