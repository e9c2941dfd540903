#include "view/multi_account_view/multi_account_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "widgets/account/account_card.h"
#include "widgets/account/account_entrance.h"
#include "widgets/account/account_icons.h"
#include "widgets/account/account_text.h"
#include "widgets/account/sign_in_button_widget.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int badgeSize = 64;

// The round badge with the several-devices symbol.
class DevicesBadge final : public QWidget {
public:
    explicit DevicesBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(badgeSize, badgeSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(ThemeHelper::primary.at(0.12)));
        painter.drawEllipse(QRectF(rect()));
        AccountIcons::paintGlyph(painter, QRectF(rect()), AccountIcons::devices, 30, QColor(ThemeHelper::primary));
    }
};

} // namespace

MultiAccountView::MultiAccountView(std::function<void(QObject* context)> tryAgain, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MultiAccountView"));

    auto* card = new AccountCard(cardWidth);
    QVBoxLayout* content = card->contentLayout();
    content->addWidget(new DevicesBadge, 0, Qt::AlignHCenter);
    content->addSpacing(20);
    m_heading = AccountText::noticeLabel(QStringLiteral("Multi-Account Detected"), ThemeHelper::text);
    content->addWidget(m_heading);
    content->addSpacing(10);
    m_text = AccountText::noticeLabel(
        QStringLiteral("You have been signed out because your account is active on another device."),
        ThemeHelper::textMuted);
    content->addWidget(m_text);
    content->addSpacing(28);
    QPointer<MultiAccountView> self(this);
    m_tryAgain = new SignInButtonWidget(
        QStringLiteral("Try Again"),
        [](QPainter& painter, const QRectF& box, const QColor& color) {
            AccountIcons::paintGlyph(painter, box, AccountIcons::refresh, box.height(), color);
        },
        [self, tryAgain = std::move(tryAgain)] {
            if (self && tryAgain)
                tryAgain(self);
        },
        card);
    content->addWidget(m_tryAgain);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(new AccountEntrance(card, QPoint(0, 24), 0, 500), 0, Qt::AlignHCenter);
    outer->addStretch(1);
    applySizes();
}

MultiAccountView* MultiAccountView::create()
{
    return new MultiAccountView(
        [](QObject* context) { appContainer().read(navigatorController).goToFirstView(context); });
}

void MultiAccountView::applySizes()
{
    AccountText::sizeNotice(m_heading, m_text);
}

void MultiAccountView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

void MultiAccountView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
