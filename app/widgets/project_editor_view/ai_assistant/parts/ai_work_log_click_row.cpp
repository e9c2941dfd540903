/*
 * Runs a stored callback when the left button is released inside the row; whether one is set also
 * decides the cursor.
 */
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"

#include <QMouseEvent>

AiWorkLogClickRow::AiWorkLogClickRow(QWidget* parent) : QWidget(parent) {}

void AiWorkLogClickRow::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AiWorkLogClickRow::click()
{
    if (m_action)
        m_action();
}

void AiWorkLogClickRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the row and released outside it runs nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    QWidget::mouseReleaseEvent(event);
}
