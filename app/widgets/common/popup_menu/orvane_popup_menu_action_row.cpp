#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/orvane_tap.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr PaletteColor actionPressedFill = OrvanePalette::pressedOverlay;
constexpr PaletteColor actionHoveredFill = OrvanePalette::hoverOverlay;
constexpr double actionLabelLineHeight = 1.1;
constexpr int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
} // namespace

OrvanePopupMenuActionRow::OrvanePopupMenuActionRow(const QString& icon, const QString& label,
                                                   std::function<void()> onTap, QWidget* parent)
    : OrvanePopupMenuRowFrame(parent), m_icon(icon), m_label(label), m_onTap(std::move(onTap))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum); // a Fixed height would cap the wrapped label
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refreshTap();
}

PaletteColor OrvanePopupMenuActionRow::backgroundColor(bool pressed, bool hovered)
{
    if (pressed)
        return actionPressedFill;
    return hovered ? actionHoveredFill : ThemeHelper::transparent;
}

PaletteColor OrvanePopupMenuActionRow::backgroundColor() const
{
    return backgroundColor(isPressed(), isHovered());
}

void OrvanePopupMenuActionRow::tap()
{
    OrvaneTap::run(m_onTap);
}

QFont OrvanePopupMenuActionRow::labelFont() const
{
    TextStyleSpec style;
    style.pixelSize = qMax(1.0, CustomTextSize::size12());
    style.weight = 500;
    style.lineHeight = actionLabelLineHeight;
    return ThemeHelper::font(style, font());
}

QRectF OrvanePopupMenuActionRow::labelBox(double rowWidth) const
{
    const double left = horizontalInset + contentPaddingX + iconSize + iconGap;
    const double right = rowWidth - horizontalInset - contentPaddingX;
    const double width = qMax(1.0, right - left);
    const QRectF bounds = QFontMetricsF(labelFont()).boundingRect(QRectF(0, 0, width, 1e6), textFlags, m_label);
    return {left, 0, width, bounds.height()};
}

QSize OrvanePopupMenuActionRow::sizeHint() const
{
    const double textWidth = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    const double width = 2 * horizontalInset + 2 * contentPaddingX + iconSize + iconGap + textWidth;
    return {int(std::ceil(width)), heightForWidth(int(std::ceil(width)))};
}

int OrvanePopupMenuActionRow::heightForWidth(int width) const
{
    const double content = qMax(iconSize, labelBox(width).height());
    return int(std::ceil(content + 2 * contentPaddingY)) + 2 * verticalInset;
}

void OrvanePopupMenuActionRow::paintContent(QPainter& painter, const QRectF& ink) const
{
    const QRectF content = ink.adjusted(contentPaddingX, contentPaddingY, -contentPaddingX, -contentPaddingY);
    MaterialIcons::paint(&painter, QRectF(content.left(), content.top(), iconSize, content.height()), m_icon,
                         iconSize, ThemeHelper::textMuted.toQColor());
    const double left = content.left() + iconSize + iconGap;
    painter.setFont(labelFont());
    painter.setPen(ThemeHelper::text.toQColor());
    painter.drawText(QRectF(left, content.top(), qMax(0.0, content.right() - left), content.height()), textFlags,
                     m_label);
}
