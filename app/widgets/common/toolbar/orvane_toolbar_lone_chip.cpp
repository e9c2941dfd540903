/*
 * Wraps a child widget into a clickable chip: the child sits in a padded content widget, the
 * content on an ink well, and the ink well fills the chip. The ink well reports taps, which run
 * the stored callback, and hover changes, which reach setHovered() and cause a repaint.
 * paintEvent() then takes the fill and the outline from the two static colour functions, with
 * m_hovered as their shared input.
 */
#include "widgets/common/toolbar/orvane_toolbar_lone_chip.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/orvane_tap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

OrvaneToolbarLoneChip::OrvaneToolbarLoneChip(QWidget* child, std::function<void()> onTap, const QString& tooltip,
                                             const QMarginsF& padding, std::optional<int> width,
                                             std::optional<PaletteColor> borderColor, QWidget* parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)), m_borderColor(borderColor)
{
    // The padded content inside the outline, on the ink well that fills the chip.
    auto* content = new QWidget;
    auto* contentLayout = new QHBoxLayout(content);
    const double outline = ThemeHelper::controlOutlineWidth;
    // The chip paints its outline inside its own bounds, so the margins add it to the padding: a
    // left padding of 10 with the 2-px outline gives 12.
    contentLayout->setContentsMargins(
        int(std::lround(padding.left() + outline)), int(std::lround(padding.top() + outline)),
        int(std::lround(padding.right() + outline)), int(std::lround(padding.bottom() + outline)));
    contentLayout->setSpacing(0);
    if (child) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        contentLayout->addWidget(child, 0, Qt::AlignCenter);
    }
    // The attribute makes mouse events pass by the content and everything inside it.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ink = new OrvaneInkWell(content);
    m_ink->setBorderRadius(cornerRadius);
    m_ink->setMouseCursor(Qt::PointingHandCursor);
    m_ink->setOnTap([this] { OrvaneTap::run(m_onTap); });
    m_ink->setOnHover([this](bool hovered) { setHovered(hovered); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ink);

    setFixedHeight(chipHeight);
    // Without a width the fixed policy holds the chip at its layout's size hint, which follows the
    // child.
    if (width)
        setFixedWidth(*width);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tooltip);
}

PaletteColor OrvaneToolbarLoneChip::backgroundColor(bool hovered)
{
    return hovered ? ThemeHelper::panel.at(0.9) : ThemeHelper::panel;
}

PaletteColor OrvaneToolbarLoneChip::outlineColor(bool hovered, std::optional<PaletteColor> borderColor)
{
    // Hover outranks a given border colour, so a chip with its own colour also changes under the
    // pointer.
    return hovered ? ThemeHelper::outline : borderColor.value_or(ThemeHelper::hairline);
}

void OrvaneToolbarLoneChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 backgroundColor(m_hovered),
                                 ThemeHelper::orvaneControlBorder(outlineColor(m_hovered, m_borderColor)));
}

void OrvaneToolbarLoneChip::setHovered(bool hovered)
{
    // A repeated report of the same state causes no repaint.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}
