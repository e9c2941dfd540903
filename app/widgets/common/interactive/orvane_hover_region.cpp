/*
 * Hosts one child in a layout without margins and turns Qt's enter and leave events into a hovered
 * flag, callbacks and a virtual hook. The setters that affect the cursor apply it again at once.
 */
#include "widgets/common/interactive/orvane_hover_region.h"

#include <QEnterEvent>
#include <QVBoxLayout>

OrvaneHoverRegion::OrvaneHoverRegion(QWidget* child, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAttribute(Qt::WA_Hover);
    setChild(child);
    updateCursor();
}

void OrvaneHoverRegion::setChild(QWidget* child)
{
    // Without this check, setting the same child again would delete it and then add the dead
    // widget.
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (m_child)
        layout()->addWidget(m_child);
}

void OrvaneHoverRegion::setCursorShape(std::optional<Qt::CursorShape> shape)
{
    m_cursorShape = shape;
    updateCursor();
}

void OrvaneHoverRegion::setClickable(bool clickable)
{
    m_clickable = clickable;
    updateCursor();
}

Qt::CursorShape OrvaneHoverRegion::effectiveCursorShape() const
{
    if (m_cursorShape)
        return *m_cursorShape;
    return m_clickable ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void OrvaneHoverRegion::updateCursor()
{
    setCursor(effectiveCursorShape());
}

void OrvaneHoverRegion::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // A repeated enter is ignored, so enter and exit reports strictly alternate.
    if (m_hovered)
        return;
    // Set before the callback, so isHovered() already gives the new state inside it.
    m_hovered = true;
    if (m_onEnter)
        m_onEnter();
    hoverChanged(true);
}

void OrvaneHoverRegion::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_hovered)
        return;
    m_hovered = false;
    if (m_onExit)
        m_onExit();
    hoverChanged(false);
}

void OrvaneHoverRegion::hoverChanged(bool) {}
