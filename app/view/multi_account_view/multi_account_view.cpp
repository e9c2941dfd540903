#include "view/multi_account_view/multi_account_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "utils/custom_text_size/custom_text_size.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "widgets/account/account_card.h"
#include "widgets/account/account_entrance.h"
#include "widgets/account/account_icons.h"
#include "widgets/account/sign_in_button_widget.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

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

QLabel* label(const QString& text, PaletteColor color)
{
    auto* created = new QLabel(text);
    QPalette palette = created->palette();
    palette.setColor(QPalette::WindowText, color);
    created->setPalette(palette);
    created->setAlignment(Qt::AlignCenter);
    created->setWordWrap(true);
    return created;
}

QFont sized(double pixelSize, int weight, const QFont& base)
{
    TextStyleSpec style;
    style.pixelSize = pixelSize;
    style.weight = weight;
    return ThemeHelper::font(style, base);
}

} // namespace

MultiAccountView::MultiAccountView(std::function<void(QObject* context)> tryAgain, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MultiAccountView"));

    auto* card = new AccountCard(cardWidth);
    QVBoxLayout* content = card->contentLayout();
    content->addWidget(new DevicesBadge, 0, Qt::AlignHCenter);
    content->addSpacing(20);
    m_heading = label(QStringLiteral("Multi-Account Detected"), ThemeHelper::text);
    content->addWidget(m_heading);
    content->addSpacing(10);
    m_text = label(QStringLiteral("You have been signed out because your account is active on another device."),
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
    m_heading->setFont(sized(std::max(20.0, CustomTextSize::size24()), 700, m_heading->font()));
    m_text->setFont(sized(std::max(13.0, CustomTextSize::size14()), 400, m_text->font()));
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
