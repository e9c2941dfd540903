/*
 * Lays a translucent veil over a parent widget and keeps it covering that parent. The constructor
 * hooks the overlay into the parent's events, and the filter then follows later resizes and new
 * child widgets. Each paint looks the backdrop colour up afresh, so a changed palette or
 * declaration counts from the next repaint.
 */
#include "widgets/common/dim_overlay.h"

#include "widgets/common/filled_ground.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr char backdropProperty[] = "orvaneBackdrop";

} // namespace

DimOverlay::DimOverlay(double opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void DimOverlay::declareBackdrop(QWidget& widget, const QColor& colour)
{
    widget.setProperty(backdropProperty, colour);
}

QColor DimOverlay::backdropOf(const QWidget& widget)
{
    // The walk starts at the widget itself, and at each level a declared colour wins over a filled
    // ground.
    for (const QWidget* w = &widget; w; w = w->parentWidget()) {
        const QVariant declared = w->property(backdropProperty);
        if (declared.isValid())
            return declared.value<QColor>();
        if (const std::optional<QColor> ground = filledGroundOf(*w))
            return *ground;
    }
    return widget.palette().color(QPalette::Window);
}

bool DimOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // A child added later would lie above the overlay.
        else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != this
                 && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void DimOverlay::paintEvent(QPaintEvent* event)
{
    QColor veil = backdropOf(*parentWidget());
    // At an opacity of 0.4 the veil's alpha is 0.6, leaving 40 % of the content visible.
    veil.setAlphaF(float(1.0 - m_opacity));
    QPainter painter(this);
    painter.fillRect(event->rect(), veil);
}
