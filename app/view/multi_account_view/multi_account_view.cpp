/*
 * Builds a notice card with one button and passes a press on to the callback given at
 * construction. create() supplies the application's callback, which looks up the navigator
 * controller at the time of the press and sends it to the first view with this screen as the
 * context.
 */
#include "view/multi_account_view/multi_account_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/account/account_card.h"
#include "widgets/account/account_entrance.h"
#include "widgets/account/account_icons.h"
#include "widgets/account/sign_in_button_widget.h"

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
        // The widget is square, so the ellipse is a circle; the symbol is drawn after it and lies
        // on top.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(ThemeHelper::primary.at(0.12)));
        painter.drawEllipse(QRectF(rect()));
        AccountIcons::paintGlyph(painter, QRectF(rect()), AccountIcons::devices, 30, QColor(ThemeHelper::primary));
    }
};

} // namespace

MultiAccountView::MultiAccountView(std::function<void(QObject* context)> tryAgain, QWidget* parent)
    : AccountNoticeScreen(parent)
{
    setObjectName(QStringLiteral("MultiAccountView"));

    auto* card = new AccountCard(cardWidth);
    QVBoxLayout* content = card->contentLayout();
    addNotice(content, new DevicesBadge, QStringLiteral("Multi-Account Detected"),
              QStringLiteral("You have been signed out because your account is active on another device."),
              ThemeHelper::textMuted);
    QPointer<MultiAccountView> self(this);
    m_tryAgain = new SignInButtonWidget(
        QStringLiteral("Try Again"),
        [](QPainter& painter, const QRectF& box, const QColor& color) {
            // The symbol takes its size from the box it is given, so it follows the button's own
            // icon size.
            AccountIcons::paintGlyph(painter, box, AccountIcons::refresh, box.height(), color);
        },
        [self, tryAgain = std::move(tryAgain)] {
            // The button holds only a guarded pointer to the screen, so a press that arrives after
            // the screen is gone does nothing. An empty callback is ignored too.
            if (self && tryAgain)
                tryAgain(self);
        },
        card);
    content->addWidget(m_tryAgain);

    setCentre(new AccountEntrance(card, QPoint(0, 24), 0, 500));
}

MultiAccountView* MultiAccountView::create()
{
    return new MultiAccountView(
        [](QObject* context) { appContainer().read(navigatorController).goToFirstView(context); });
}
