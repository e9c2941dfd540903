#include "widgets/common/toolbar/orvane_toolbar_lone_chip.h"

#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/ui/theme/orvane_proxy_style.h"
#include "widgets/common/orvane_tap.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

OrvaneToolbarLoneChip::OrvaneToolbarLoneChip(QWidget* child, std::function<void()> onTap, const QString& tooltip,
                                             const QMarginsF& padding, std::optional<int> width,
                                             std::optional<PaletteColor> borderColor, QWidget* parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)), m_borderColor(borderColor)
{
    const double outline = ThemeHelper::controlOutlineWidth;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(std::lround(padding.left() + outline)), int(std::lround(padding.top() + outline)),
                               int(std::lround(padding.right() + outline)),
                               int(std::lround(padding.bottom() + outline)));
    layout->setSpacing(0);
    if (child) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(child, 0, Qt::AlignCenter);
    }
    setFixedHeight(chipHeight);
    if (width)
        setFixedWidth(*width);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
}

PaletteColor OrvaneToolbarLoneChip::backgroundColor(bool hovered)
{
    return hovered ? ThemeHelper::panel.at(0.9) : ThemeHelper::panel;
}

PaletteColor OrvaneToolbarLoneChip::outlineColor(bool hovered, std::optional<PaletteColor> borderColor)
{
    return hovered ? ThemeHelper::outline : borderColor.value_or(ThemeHelper::hairline);
}

void OrvaneToolbarLoneChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 backgroundColor(m_hovered),
                                 ThemeHelper::orvaneControlBorder(outlineColor(m_hovered, m_borderColor)));
}

void OrvaneToolbarLoneChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void OrvaneToolbarLoneChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
    m_pressed = false;
}

void OrvaneToolbarLoneChip::mousePressEvent(QMouseEvent* event)
{
    m_pressed = OrvaneTap::pressed(event);
}

void OrvaneToolbarLoneChip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = OrvaneTap::released(this, event, m_pressed);
    m_pressed = false;
    if (tap)
        OrvaneTap::run(m_onTap);
}

void OrvaneToolbarLoneChip::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}
