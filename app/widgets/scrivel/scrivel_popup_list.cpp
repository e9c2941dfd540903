/*
 * Draws a scrollable list of equal-height rows on a rounded card and leaves the content of a row
 * to a painter callback. The scrollbar's value is the single scroll offset: painting, hit testing
 * and scrolling to a row read it, and a change of it triggers a repaint. The range depends on both
 * the row count and the widget's height, so it is recomputed when either changes. Selection is set
 * from outside, while hover is tracked here from mouse moves.
 */
#include "widgets/scrivel/scrivel_popup_list.h"

#include "services/scrivel/popup_placement.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace {

constexpr double rowPaddingX = 8;
constexpr double rowPaddingY = 2;
constexpr double rowRadius = 3;
constexpr int scrollbarWidth = 6;

} // namespace

ScrivelPopupList::ScrivelPopupList(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments, so the
    // new scroll value is dropped.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

void ScrivelPopupList::setLook(const Look& look)
{
    m_look = look;
    m_scrollBar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 0 2px 0; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(scrollbarWidth)
            .arg(look.thumb.name(QColor::HexArgb)));
    update();
}

void ScrivelPopupList::setRowCount(int count)
{
    // A negative count becomes an empty list. The hovered index is dropped because it may lie past
    // the new end; a selected index past the end is kept and matches no painted row.
    m_rowCount = std::max(count, 0);
    m_hovered.reset();
    updateScrollRange();
    update();
}

void ScrivelPopupList::setSelectedRows(int selected, std::optional<int> second)
{
    if (m_selected == selected && m_secondSelected == second)
        return;
    m_selected = selected;
    m_secondSelected = second;
    update();
}

void ScrivelPopupList::scrollToRow(int index)
{
    // An empty result leaves the scroll position as it is.
    const auto target = ScrivelPopupPlacement::scrollToRow(index, m_scrollBar->value(), height(), m_scrollBar->maximum());
    if (target)
        m_scrollBar->setValue(int(*target));
}

double ScrivelPopupList::scrollOffset() const
{
    return m_scrollBar->value();
}

std::optional<int> ScrivelPopupList::rowAt(QPointF point) const
{
    // A negative y has to be refused before the division: int() rounds toward zero, so y = -5 at
    // offset 0 would otherwise count as row 0.
    if (point.x() < 0 || point.x() >= width() || point.y() < 0)
        return std::nullopt;
    // With 24 px rows, y = 30 and offset 10 give 40 / 24, which is row 1.
    const int row = int((point.y() + m_scrollBar->value()) / ScrivelPopupPlacement::rowExtent);
    if (row >= m_rowCount)
        return std::nullopt;
    return row;
}

void ScrivelPopupList::updateScrollRange()
{
    const int content = int(ScrivelPopupPlacement::rowExtent * m_rowCount);
    // Ten rows of 24 px in a height of 100 leave 140 px to scroll. When the rows fit, the maximum
    // is 0 and the bar is hidden.
    const int maximum = std::max(0, content - height());
    m_scrollBar->setRange(0, maximum);
    m_scrollBar->setPageStep(height());
    m_scrollBar->setSingleStep(int(ScrivelPopupPlacement::rowExtent));
    m_scrollBar->setVisible(maximum > 0);
    m_scrollBar->setGeometry(width() - scrollbarWidth - 2, 0, scrollbarWidth, height());
}

void ScrivelPopupList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrollRange();
}

void ScrivelPopupList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border inside the widget and on whole pixels.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, m_look.radius, m_look.radius);
    painter.fillPath(shape, m_look.background);
    painter.setPen(QPen(m_look.border, 1));
    painter.drawPath(shape);
    // The clip is set after the border is drawn, so row fills cannot spill past the rounded
    // corners.
    painter.setClipPath(shape);
    const double offset = m_scrollBar->value();
    const double extent = ScrivelPopupPlacement::rowExtent;
    // Just the rows that touch the visible span are painted: offset 30 and height 100 give rows 1
    // to 5. With no rows, last is -1 and the loop does not run.
    const int first = std::max(0, int(offset / extent));
    const int last = std::min(m_rowCount - 1, int((offset + height()) / extent));
    for (int index = first; index <= last; ++index) {
        const QRectF row(0, index * extent - offset, width(), extent);
        const bool selected = index == m_selected || (m_secondSelected && index == *m_secondSelected);
        QPainterPath rounded;
        rounded.addRoundedRect(row, rowRadius, rowRadius);
        if (selected)
            painter.fillPath(rounded, m_look.selectedBackground);
        else if (m_hovered && *m_hovered == index)
            painter.fillPath(rounded, m_look.hover);
        if (m_rowPainter) {
            // Saving and restoring keeps pen, font or clip changes made by the callback from
            // reaching the next row.
            painter.save();
            m_rowPainter(painter, row.adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY), index, selected);
            painter.restore();
        }
    }
}

void ScrivelPopupList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto row = rowAt(event->position()))
        Q_EMIT rowClicked(*row);
    event->accept();
}

void ScrivelPopupList::mouseMoveEvent(QMouseEvent* event)
{
    const auto row = rowAt(event->position());
    if (row != m_hovered) {
        m_hovered = row;
        update();
    }
}

void ScrivelPopupList::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No mouse move arrives once the pointer is outside, so the hover fill has to be cleared here.
    m_hovered.reset();
    update();
}

void ScrivelPopupList::wheelEvent(QWheelEvent* event)
{
    // One wheel notch of 120 moves 30 px. QScrollBar clamps the value to its range.
    m_scrollBar->setValue(m_scrollBar->value() - event->angleDelta().y() / 4);
    event->accept();
}

bool ScrivelPopupList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_tooltip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto row = rowAt(help->pos()))
            QToolTip::showText(help->globalPos(), m_tooltip(*row), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
