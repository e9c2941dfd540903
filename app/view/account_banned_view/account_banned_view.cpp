#include "view/account_banned_view/account_banned_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/ui/navigation/orvane_navigator.h"
#include "widgets/account/account_icons.h"
#include "widgets/account/account_text.h"

#include <QLabel>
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
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        AccountIcons::paintGlyph(painter, QRectF(rect()), AccountIcons::block, 28, QColor(ThemeHelper::danger));
    }
};

} // namespace

AccountBannedView::AccountBannedView(ControllerAccount& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("AccountBannedView"));
    OrvaneNavigator::setPopScope(this, false);

    auto* column = new QWidget(this);
    column->setMaximumWidth(maxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    layout->addWidget(new BannedBadge, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    m_heading = AccountText::noticeLabel(QStringLiteral("Account banned"), ThemeHelper::text);
    layout->addWidget(m_heading);
    layout->addSpacing(10);
    m_text = AccountText::noticeLabel(QStringLiteral("This account cannot use Orvane Rezidez. Sign out and contact "
                                                     "support if you think this is a mistake."),
                                      ThemeHelper::textSecondary);
    layout->addWidget(m_text);
    layout->addSpacing(28);
    m_signOut = new QPushButton(QStringLiteral("Sign out"));
    m_signOut->setDefault(true); // the theme's filled primary button
    m_signOut->setAutoDefault(false);
    layout->addWidget(m_signOut, 0, Qt::AlignHCenter);
    connect(m_signOut, &QPushButton::clicked, this, [this] { m_controller.signOut(); });

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    applySizes();
}

AccountBannedView* AccountBannedView::create()
{
    return new AccountBannedView(appContainer().read(controllerAccount));
}

void AccountBannedView::applySizes()
{
    AccountText::sizeNotice(m_heading, m_text);
}

void AccountBannedView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

void AccountBannedView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
