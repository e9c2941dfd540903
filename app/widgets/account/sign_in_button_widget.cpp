/*
 * Paints a bordered button whose icon and label are centred as one group, and leaves click
 * handling to QAbstractButton. labelFont is used both for the size hint and for painting, so the
 * room asked for matches the text drawn. Hover is tracked in m_hovered, while the pressed state
 * comes from the base class.
 */
#include "widgets/account/sign_in_button_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/account/account_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

QFont SignInButtonWidget::labelFont(const QFont& base)
{
    return AccountText::font(std::max(13.0, CustomTextSize::size14()), 600, base);
}

SignInButtonWidget::SignInButtonWidget(const QString& label, IconPainter icon, std::function<void()> onTap,
                                       QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // An empty action is not connected, since calling an empty std::function throws.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [tap = std::move(onTap)] { tap(); });
}

QSize SignInButtonWidget::sizeHint() const
{
    const QFontMetrics metrics(labelFont(font()));
    const int width = 24 + iconSize + iconGap + metrics.horizontalAdvance(text()) + 24;
    // A font 17 high gives 41, so the minimum of 48 applies; one 30 high gives 54.
    const int height = std::max(48, metrics.height() + 24);
    return QSize(width, height);
}

QSize SignInButtonWidget::minimumSizeHint() const
{
    return sizeHint();
}

void SignInButtonWidget::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SignInButtonWidget::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SignInButtonWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the one-pixel border on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Transparent at rest: the card shows through; pressed, the kit's pressed fill.
    const QColor fill = isDown() ? QColor(ThemeHelper::pressedFill) : QColor(Qt::transparent);
    painter.setPen(QPen(QColor(ThemeHelper::outline), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    // The tint goes over the fill and border, and gives way to the pressed fill while the button
    // is down.
    if (m_hovered && !isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(ThemeHelper::globalHover));
        painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    }

    const QFont font = labelFont(this->font());
    const QFontMetrics metrics(font);
    const int labelWidth = metrics.horizontalAdvance(text());
    const double contentWidth = iconSize + iconGap + labelWidth;
    // In a button 300 wide, a label of 100 makes the group 134 wide, so the icon starts at 83 and
    // the label at 117.
    const double left = (width() - contentWidth) / 2.0;
    const QRectF iconBox(left, (height() - iconSize) / 2.0, iconSize, iconSize);
    // Without an icon painter its space stays reserved, so the label keeps its place.
    if (m_icon)
        m_icon(painter, iconBox, QColor(ThemeHelper::text));
    painter.setFont(font);
    painter.setPen(QColor(ThemeHelper::text));
    painter.drawText(QRectF(left + iconSize + iconGap, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}
