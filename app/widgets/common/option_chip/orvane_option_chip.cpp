/*
 * Draws a chip in two layers: the widget paints the pill's fill and outline, and the ink well
 * lying over it paints the icon and label through paintContent(). Setters store their value and
 * call refresh(), which brings the tap, cursor, tooltip and size limits in line with the fields
 * and asks for a new layout and repaint. The size hints and paintContent() share the same font,
 * padding, outline and gap, so a change to one has to be made in the other.
 */
#include "widgets/common/option_chip/orvane_option_chip.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/orvane_tap.h"
#include "widgets/common/painted_content.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr PaletteColor disabledFill = OrvanePalette::disabledFill;
} // namespace

OrvaneOptionChip::OrvaneOptionChip(const QString& label, QWidget* parent) : QWidget(parent), m_label(label)
{
    // The ink (hover and splash) fills the pill under its content.
    m_ink = new OrvaneInkWell(new PaintedContent([this](QPainter& painter, const QRectF& box) { paintContent(painter, box); }));
    // The same radius as the painted pill, so the ink does not spill over its corners.
    m_ink->setBorderRadius(cornerRadius);
    // The label is painted: the tap surface carries it for assistive tools.
    m_ink->setAccessibleName(label);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ink);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because refresh() uses m_ink.
    refresh();
}

// Hover matters only for an enabled, unselected chip. A selected one keeps its accent tint under
// the pointer, at 0.28 while enabled and 0.16 while disabled.
PaletteColor OrvaneOptionChip::backgroundColor(bool enabled, bool selected, bool hovered)
{
    if (enabled && !selected)
        return hovered ? ThemeHelper::hoverFill : ThemeHelper::pressedFill;
    if (enabled)
        return ThemeHelper::primary.at(0.28);
    return selected ? ThemeHelper::primary.at(0.16) : disabledFill;
}

PaletteColor OrvaneOptionChip::foregroundColor(bool enabled, bool selected)
{
    if (enabled)
        return selected ? ThemeHelper::primary : ThemeHelper::text;
    return selected ? ThemeHelper::primary.at(0.72) : ThemeHelper::textMuted;
}

PaletteColor OrvaneOptionChip::outlineColor(bool enabled, bool selected)
{
    // A transparent colour rather than no outline, which keeps the space for it reserved.
    if (!selected)
        return ThemeHelper::transparent;
    return ThemeHelper::primary.at(enabled ? 0.55 : 0.4);
}

void OrvaneOptionChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    refresh(); // the label's weight changes with the selection
}

void OrvaneOptionChip::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    refresh();
}

void OrvaneOptionChip::setLabel(const QString& label)
{
    m_label = label;
    m_ink->setAccessibleName(label);
    refresh();
}

void OrvaneOptionChip::setIcon(const QString& icon)
{
    m_icon = icon;
    refresh();
}

void OrvaneOptionChip::setTooltip(const std::optional<QString>& tooltip)
{
    m_tooltip = tooltip;
    refresh();
}

void OrvaneOptionChip::setPadding(const QMarginsF& padding)
{
    m_padding = padding;
    refresh();
}

void OrvaneOptionChip::setIconSize(double iconSize)
{
    m_iconSize = iconSize;
    refresh();
}

// Brings everything derived from the fields up to date. Any setter that changes the content or its
// measurements has to end here, or the parent layout keeps working with the old size.
void OrvaneOptionChip::refresh()
{
    // An empty string turns the tooltip off, both when none is set and when it would only repeat
    // the label.
    setToolTip(m_tooltip && *m_tooltip != m_label ? *m_tooltip : QString());
    // The tap only while enabled; the cursor follows enablement, not the tap.
    if (isEnabled() && m_onTap)
        m_ink->setOnTap([this] { OrvaneTap::run(m_onTap); });
    else
        m_ink->setOnTap(nullptr);
    m_ink->setMouseCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (isIconOnly()) {
        setFixedSize(sizeHint()); // whatever room the parent offers
    } else {
        // Undoes setFixedSize(). Without this, an icon-only chip that later gets a label would
        // stay locked to its square.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateGeometry();
    update();
}

// Used for measuring and for painting. The selected weight is heavier, so the label's width can
// differ between the two states.
QFont OrvaneOptionChip::labelFont() const
{
    TextStyleSpec style;
    style.pixelSize = qMax(1.0, CustomTextSize::size11());
    style.weight = m_selected ? 700 : 600;
    return ThemeHelper::font(style, font());
}

// Size of the icon and label alone, without padding or outline. A 14-px icon beside a label 30 px
// wide gives 14 + 6 + 30 = 50; the height is that of the taller part.
QSizeF OrvaneOptionChip::contentSize() const
{
    const bool hasIcon = !m_icon.isEmpty();
    if (m_label.isEmpty())
        return hasIcon ? QSizeF(m_iconSize, m_iconSize) : QSizeF(0, 0);
    const QFontMetricsF metrics(labelFont());
    double width = metrics.horizontalAdvance(m_label);
    double height = metrics.height();
    if (hasIcon) {
        width += m_iconSize + contentGap;
        height = qMax(height, m_iconSize);
    }
    return {width, height};
}

QSize OrvaneOptionChip::sizeHint() const
{
    if (isIconOnly()) {
        // With the default padding of 8 and a 14-px icon, the side is (8 + 14 + 8) x 1.3 = 39. The
        // outline is not added here.
        const int side = int(std::lround((m_padding.top() + m_iconSize + m_padding.bottom()) * iconOnlyScale));
        return {side, side};
    }
    // The outline lies inside the box, around the padding.
    const double outline = 2 * ThemeHelper::controlOutlineWidth;
    // Content 50 wide with 8 px of padding and a 2-px outline on each side makes 50 + 16 + 4 = 70.
    // The 1e-6 taken off before rounding up absorbs floating-point noise: 70.0000001 stays 70,
    // while 70.2 becomes 71.
    const QSizeF content = contentSize();
    // Rounded up, so the label is never cut at its own width.
    return {int(std::ceil(content.width() + m_padding.left() + m_padding.right() + outline - 1e-6)),
            int(std::ceil(content.height() + m_padding.top() + m_padding.bottom() + outline - 1e-6))};
}

QSize OrvaneOptionChip::minimumSizeHint() const
{
    if (isIconOnly())
        return sizeHint();
    // In a stretched row the label may shrink to an ellipsis.
    const double outline = 2 * ThemeHelper::controlOutlineWidth;
    // Only the width gives way, down to padding and outline: 8 + 8 + 4 = 20 by default. The height
    // stays that of the full hint.
    return {int(std::ceil(m_padding.left() + m_padding.right() + outline)), sizeHint().height()};
}

void OrvaneOptionChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    const BorderSide outline = ThemeHelper::orvaneControlBorder(outlineColor(enabled, m_selected));
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 backgroundColor(enabled, m_selected, m_hovered), outline);
}

// The box is the content area of the ink well, which fills the chip without margins. Padding and
// outline are therefore taken off here, just as sizeHint() adds them.
void OrvaneOptionChip::paintContent(QPainter& painter, const QRectF& box) const
{
    const QColor foreground = foregroundColor(isEnabled(), m_selected).toQColor();
    if (isIconOnly()) {
        MaterialIcons::paint(&painter, box, m_icon, m_iconSize, foreground);
        return;
    }
    const double border = ThemeHelper::controlOutlineWidth;
    const QRectF inner = box.adjusted(m_padding.left() + border, m_padding.top() + border,
                                      -(m_padding.right() + border), -(m_padding.bottom() + border));
    // An icon without a label was handled above, so an empty label here means there is nothing to
    // draw. Padding wider than the box leaves no room either.
    if (m_label.isEmpty() || inner.width() <= 0)
        return;
    const bool hasIcon = !m_icon.isEmpty();
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double iconPart = hasIcon ? m_iconSize + contentGap : 0.0;
    // The icon keeps its full size and the label gives way. In an inner width of 40, a 14-px icon
    // and the 6-px gap leave 20 for text.
    const double textRoom = qMax(0.0, inner.width() - iconPart);
    const QString text = metrics.elidedText(m_label, Qt::ElideRight, textRoom);
    // Capped, as even the shortened text may measure wider than the room. For the centring below,
    // an inner width of 70 with 20 for the icon part and 30 for text starts at (70 - 50) / 2 = 10
    // from the left.
    const double textWidth = qMin(textRoom, metrics.horizontalAdvance(text));
    // The content is as wide as it needs and centred in the pill.
    double x = inner.left() + (inner.width() - (iconPart + textWidth)) / 2.0;
    if (hasIcon) {
        MaterialIcons::paint(&painter, QRectF(x, inner.top(), m_iconSize, inner.height()), m_icon, m_iconSize,
                             foreground);
        x += iconPart;
    }
    painter.setFont(font);
    painter.setPen(foreground);
    // One pixel wider than measured, so that rounding does not clip the last letter.
    painter.drawText(QRectF(x, inner.top(), textWidth + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void OrvaneOptionChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (isEnabled()) // a disabled chip keeps no hover
        setHovered(true);
}

void OrvaneOptionChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void OrvaneOptionChip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt also sends this when a parent widget is enabled or disabled, so the tap and cursor follow
    // that too.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void OrvaneOptionChip::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
    // The pill and its content are separate widgets, so each gets its own repaint request.
    m_ink->child()->update();
}
