/*
 * Draws a rounded panel frame and keeps one child widget fitted inside it. The margin and the
 * widget's size give frameRect, from which both paintEvent and placeChild work, so border and
 * child stay aligned. placeChild runs on resize and in setChild; the constructor leaves placement
 * to the first resize.
 */
#include "widgets/project_editor_view/ide_panel_shell.h"

#include "model/ide/ide_session_split_layout.h"
#include "widgets/common/dim_overlay.h"

#include <QPainter>
#include <QPainterPath>

IdePanelShell::IdePanelShell(QWidget* child, QMargins margin, bool fill, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_margin(margin)
    , m_fill(fill)
{
    DimOverlay::declareBackdrop(*this, QColor::fromRgba(IdeShellTokens::panelFill));
    if (child) {
        child->setParent(this);
        child->show();
    }
}

QRect IdePanelShell::frameRect() const
{
    return rect().marginsRemoved(m_margin);
}

// Ownership passes to the caller. Clearing m_child makes later placeChild calls do nothing.
QWidget* IdePanelShell::takeChild()
{
    QWidget* child = m_child;
    if (child) {
        child->hide();
        child->setParent(nullptr);
    }
    m_child.clear();
    return child;
}

// Pass a widget other than the current child, which is scheduled for deletion here; it is hidden
// because deleteLater acts only later.
void IdePanelShell::setChild(QWidget* child)
{
    if (m_child)
        m_child->deleteLater();
    if (m_child)
        m_child->hide();
    m_child = child;
    if (child) {
        child->setParent(this);
        child->show();
        placeChild();
    }
}

void IdePanelShell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = IdeShellTokens::panelBorderWidth;
    // Inset by half the border, so the stroke stays inside the frame.
    const QRectF frame = QRectF(frameRect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(frame, IdeShellTokens::panelBorderRadius, IdeShellTokens::panelBorderRadius);
    painter.fillPath(path, QColor::fromRgba(IdeShellTokens::panelFill));
    painter.setPen(QPen(QColor::fromRgba(IdeShellTokens::panelBorder), border));
    painter.drawPath(path);
}

void IdePanelShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void IdePanelShell::placeChild()
{
    if (!m_child)
        return;
    const int border = int(IdeShellTokens::panelBorderWidth);
    const QRect inner = frameRect().adjusted(border, border, -border, -border);
    QRect target = inner;
    // With 300 px inside, a hint of 120 and a minimum of 150, the child gets 150.
    if (!m_fill)
        target.setHeight(std::min(inner.height(), std::max(m_child->sizeHint().height(), m_child->minimumHeight())));
    m_child->setGeometry(target);
    // The child is clipped to the frame's rounded inside.
    const double radius = IdeShellTokens::panelBorderRadius - border;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, target.width(), target.height()), radius, radius);
    // The mask uses the child's own coordinates and depends on its size, so it is rebuilt with the
    // geometry.
    m_child->setMask(QRegion(clip.toFillPolygon().toPolygon()));
}
