/*
 * Paints a flat button with a chevron in front of its label and runs a stored callback when it is
 * clicked. sizeHint() and paintEvent() both start from buttonStyle() and labelFont(), so the room
 * asked for and the room drawn in follow the same padding, icon size, gap and font; a change to
 * one has to be made in the other. The label is kept as the base class's text, and setLabel()
 * changes it together with the tooltip.
 */
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/orvane_tap.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

OrvaneToolbarBackButton::OrvaneToolbarBackButton(const QString& label, std::function<void()> onPressed,
                                                 const std::optional<QString>& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed))
{
    // Qt repaints the widget on pointer enter and leave only with this attribute; paintEvent()
    // reads underMouse() and would otherwise keep showing the old hover colours.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    OrvaneApplicationTheme::setButtonStyle(this, buttonStyle());
    setLabel(label, tooltip);
    connect(this, &QAbstractButton::clicked, this, [this] { OrvaneTap::run(m_onPressed); });
}

ButtonStyle OrvaneToolbarBackButton::buttonStyle()
{
    ButtonStyle style = ThemeHelper::orvaneToolbarGhostChipButtonStyle();
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    style.minimumSize = QSizeF(0, 0);
    style.density = Density::Compact;
    return style;
}

void OrvaneToolbarBackButton::setLabel(const QString& label, const std::optional<QString>& tooltip)
{
    setText(label);
    // Only a tooltip that was not given falls back to the label; an empty string counts as given
    // and leaves the button without a tooltip.
    setToolTip(tooltip.value_or(label));
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QFont OrvaneToolbarBackButton::labelFont() const
{
    TextStyleSpec style;
    // A font's pixel size must be above zero, hence the floor of 1; sizeHint() applies the same
    // floor.
    style.pixelSize = qMax(1.0, CustomTextSize::size14());
    style.weight = 500;
    style.lineHeight = lineHeight;
    return ThemeHelper::font(style, font());
}

QSize OrvaneToolbarBackButton::sizeHint() const
{
    const ButtonStyle style = buttonStyle();
    const QFont font = labelFont();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // With a text size of 14 this is 14 * 1.15 = 16.1, less than the 18-px icon, so the icon sets
    // the height.
    const double textHeight = qMax(1.0, CustomTextSize::size14()) * lineHeight;
    const double width = style.padding.left() + iconSize + iconGap + textWidth + style.padding.right();
    const double height = style.padding.top() + qMax(iconSize, textHeight) + style.padding.bottom();
    // Rounded up, as a width of 72.3 cut to 72 could cost the label its last letter.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void OrvaneToolbarBackButton::paintEvent(QPaintEvent*)
{
    const ButtonStyle style = buttonStyle();
    WidgetStates states;
    if (!isEnabled())
        states |= WidgetState::Disabled;
    if (underMouse())
        states |= WidgetState::Hovered;
    if (isDown())
        states |= WidgetState::Pressed;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    OrvaneProxyStyle::paintShape(&painter, box, style.shape, style.background.resolve(states),
                                 style.side.resolve(states));
    const QColor foreground = style.foreground.resolve(states).toQColor();
    const QRectF inner = box.marginsRemoved(style.padding);
    MaterialIcons::paint(&painter, QRectF(inner.left(), inner.top(), iconSize, inner.height()), chevronIcon,
                               iconSize, foreground);
    const double textLeft = inner.left() + iconSize + iconGap;
    // The width stops at zero when the button is narrower than its padding, icon and gap.
    const QRectF textBox(textLeft, inner.top(), qMax(0.0, inner.right() - textLeft), inner.height());
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(foreground);
    // The half pixel of slack keeps a label that just fits from being elided over a rounding
    // difference.
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width() + 0.5));
}
