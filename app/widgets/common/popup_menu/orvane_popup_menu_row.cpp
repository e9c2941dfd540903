#include "widgets/common/popup_menu/orvane_popup_menu_row.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/effective_size_hint.h"
#include "widgets/common/orvane_tap.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr PaletteColor pressedFill = OrvanePalette::pressedOverlay;
constexpr PaletteColor hoveredFill = OrvanePalette::hoverOverlay;
constexpr PaletteColor emphasizedFill = OrvanePalette::emphasizedRowFill;
constexpr double labelLineHeight = 1.15;
constexpr double subtitleLineHeight = 1.1;

double labelSize()
{
    return qMax(1.0, CustomTextSize::size12());
}

double subtitleSize()
{
    return qMax(1.0, CustomTextSize::size10());
}
} // namespace

OrvanePopupMenuRow::OrvanePopupMenuRow(Options options, QWidget* parent)
    : OrvanePopupMenuRowFrame(parent), m_options(std::move(options))
{
    if (m_options.trailing)
        m_options.trailing->setParent(this);
    refreshTap();
}

PaletteColor OrvanePopupMenuRow::backgroundColor(bool pressed, bool selected, bool hovered, bool emphasized)
{
    if (pressed)
        return pressedFill;
    if (selected)
        return ThemeHelper::primary.at(0.12);
    if (hovered)
        return hoveredFill;
    if (emphasized)
        return emphasizedFill;
    return ThemeHelper::transparent;
}

PaletteColor OrvanePopupMenuRow::textColor(bool enabled)
{
    return enabled ? ThemeHelper::text : ThemeHelper::textMuted.at(0.7);
}

PaletteColor OrvanePopupMenuRow::iconColor(bool selected, bool emphasized)
{
    return selected || emphasized ? ThemeHelper::primary : ThemeHelper::textMuted;
}

void OrvanePopupMenuRow::setSelected(bool selected)
{
    m_options.selected = selected;
    relayout(); // the check mark comes and goes
}

void OrvanePopupMenuRow::setEmphasized(bool emphasized)
{
    m_options.emphasized = emphasized;
    relayout();
}

void OrvanePopupMenuRow::setItemEnabled(bool enabled)
{
    m_options.enabled = enabled;
    refreshTap();
}

void OrvanePopupMenuRow::setOnTap(std::function<void()> onTap)
{
    m_options.onTap = std::move(onTap);
    refreshTap();
}

PaletteColor OrvanePopupMenuRow::backgroundColor() const
{
    return backgroundColor(isPressed(), m_options.selected, isHovered(), m_options.emphasized);
}

void OrvanePopupMenuRow::tap()
{
    OrvaneTap::run(m_options.onTap); // the tap may close the popup and this row
}

int OrvanePopupMenuRow::trailingWidth() const
{
    return m_options.trailing ? effectiveSizeHint(m_options.trailing).width() + trailingGap : 0;
}

QFont OrvanePopupMenuRow::labelFont() const
{
    TextStyleSpec style;
    style.pixelSize = labelSize();
    style.weight = m_options.selected || m_options.emphasized ? 600 : 500;
    style.lineHeight = labelLineHeight;
    return ThemeHelper::font(style, font());
}

QFont OrvanePopupMenuRow::subtitleFont() const
{
    TextStyleSpec style;
    style.pixelSize = subtitleSize();
    style.lineHeight = subtitleLineHeight;
    return ThemeHelper::font(style, font());
}

double OrvanePopupMenuRow::paddingY() const
{
    return m_options.subtitle ? contentPaddingYWithSubtitle : contentPaddingY;
}

double OrvanePopupMenuRow::textColumnHeight() const
{
    double height = labelSize() * labelLineHeight;
    if (m_options.subtitle)
        height += subtitleSize() * subtitleLineHeight;
    return height;
}

QSize OrvanePopupMenuRow::sizeHint() const
{
    double textWidth = QFontMetricsF(labelFont()).horizontalAdvance(m_options.label);
    if (m_options.subtitle)
        textWidth = qMax(textWidth, QFontMetricsF(subtitleFont()).horizontalAdvance(*m_options.subtitle));
    double width = 2 * horizontalInset + 2 * contentPaddingX + iconSize + iconGap + textWidth + trailingWidth();
    if (showsCheckMark())
        width += checkGap + iconSize;
    double height = 2 * paddingY() + qMax(iconSize, textColumnHeight());
    if (m_options.trailing)
        height = qMax(height, double(effectiveSizeHint(m_options.trailing).height()));
    return {int(std::ceil(width)), int(std::ceil(height)) + 2 * verticalInset};
}

QSize OrvanePopupMenuRow::minimumSizeHint() const
{
    // The label and subtitle shrink to an ellipsis.
    const double width = 2 * horizontalInset + 2 * contentPaddingX + iconSize + iconGap + trailingWidth()
                         + (showsCheckMark() ? checkGap + iconSize : 0.0);
    return {int(std::ceil(width)), sizeHint().height()};
}

QRectF OrvanePopupMenuRow::checkMarkBox(const QRectF& ink)
{
    return {ink.right() - contentPaddingX - iconSize, ink.center().y() - iconSize / 2, iconSize, iconSize};
}

QRect OrvanePopupMenuRow::checkMarkRect() const
{
    if (!showsCheckMark())
        return {};
    return checkMarkBox(QRectF(inkRect())).toAlignedRect();
}

void OrvanePopupMenuRow::resizeEvent(QResizeEvent* event)
{
    OrvanePopupMenuRowFrame::resizeEvent(event);
    placeTrailing();
}

void OrvanePopupMenuRow::placeTrailing()
{
    QWidget* trailing = m_options.trailing;
    if (!trailing)
        return;
    const QSize hint = effectiveSizeHint(trailing);
    const int inner = height() - 2 * verticalInset;
    const int h = qMin(hint.height(), inner);
    trailing->setGeometry(width() - horizontalInset - trailingGap - hint.width(), verticalInset + (inner - h) / 2,
                          hint.width(), h);
}

void OrvanePopupMenuRow::paintContent(QPainter& painter, const QRectF& ink) const
{
    const QRectF content = ink.adjusted(contentPaddingX, paddingY(), -contentPaddingX, -paddingY());
    MaterialIcons::paint(&painter, QRectF(content.left(), content.top(), iconSize, content.height()), m_options.icon,
                         iconSize, iconColor(m_options.selected, m_options.emphasized).toQColor());
    const double textLeft = content.left() + iconSize + iconGap;
    const double textRight = content.right() - (showsCheckMark() ? checkGap + iconSize : 0.0);
    const double textWidth = qMax(0.0, textRight - textLeft);
    double y = content.center().y() - textColumnHeight() / 2;

    const QFont label = labelFont();
    painter.setFont(label);
    painter.setPen(textColor(m_options.enabled).toQColor());
    const double labelHeight = labelSize() * labelLineHeight;
    painter.drawText(QRectF(textLeft, y, textWidth, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(label).elidedText(m_options.label, Qt::ElideRight, textWidth));
    y += labelHeight;
    if (m_options.subtitle) {
        const QFont subtitle = subtitleFont();
        painter.setFont(subtitle);
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(QRectF(textLeft, y, textWidth, subtitleSize() * subtitleLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(subtitle).elidedText(*m_options.subtitle, Qt::ElideRight, textWidth));
    }
    if (showsCheckMark())
        MaterialIcons::paint(&painter, checkMarkBox(ink), checkIcon, iconSize, ThemeHelper::primary.toQColor());
}
