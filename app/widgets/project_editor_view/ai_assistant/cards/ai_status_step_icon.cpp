/*
 * Draws a small status mark, either by painting it or by showing a child spinner. setMark stores
 * the choice and switches the spinner on or off, and paintEvent then draws the other marks.
 * stepMark holds the rule that maps a step's flags to a mark.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_step_icon.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QPainter>
#include <QPainterPath>

AiStatusMarkWidget::AiStatusMarkWidget(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
    m_spinner = new OrvaneSpinner(size, this);
    m_spinner->hide();
}

// The order of the tests sets the priority: a step both skipped and done counts as skipped, and an
// active one becomes an empty circle once streaming ends.
AiStatusMark AiStatusMarkWidget::stepMark(const AiStatusStep& step, bool streaming)
{
    if (step.skipped)
        return AiStatusMark::skipped;
    if (step.done)
        return AiStatusMark::done;
    if (step.active && streaming)
        return AiStatusMark::spinner;
    return AiStatusMark::emptyCircle;
}

void AiStatusMarkWidget::setMark(AiStatusMark mark, const QColor& spinnerColor)
{
    m_mark = mark;
    m_spinner->setColor(spinnerColor);
    m_spinner->setVisible(mark == AiStatusMark::spinner);
    update();
}

void AiStatusMarkWidget::paintEvent(QPaintEvent*)
{
    // The child spinner draws itself, so nothing may be painted beneath it.
    if (m_mark == AiStatusMark::spinner)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the pen, which extends half its width beyond the shape.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QPointF centre = box.center();
    const double r = box.width() / 2;
    const QColor muted = ThemeHelper::textMuted.toQColor();
    const QColor green = aiWorkLogDone.at(0.9).toQColor();
    switch (m_mark) {
    case AiStatusMark::skipped:
        painter.setPen(QPen(muted, 1.3));
        painter.drawEllipse(box);
        painter.drawLine(QPointF(centre.x() - r * 0.45, centre.y()), QPointF(centre.x() + r * 0.45, centre.y()));
        break;
    case AiStatusMark::done:
    case AiStatusMark::check: {
        const QColor colour = m_mark == AiStatusMark::done ? green : aiWorkLogDone.at(0.85).toQColor();
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (m_mark == AiStatusMark::done)
            painter.drawEllipse(box);
        // The tick is smaller inside a circle: at size 14 the box is 11 wide and r is 5.5, so s is
        // 2.75 with the circle and 4.4 for the bare check.
        const double s = m_mark == AiStatusMark::done ? r * 0.5 : r * 0.8;
        QPainterPath tick;
        tick.moveTo(centre.x() - s, centre.y());
        tick.lineTo(centre.x() - s * 0.25, centre.y() + s * 0.7);
        tick.lineTo(centre.x() + s, centre.y() - s * 0.6);
        painter.drawPath(tick);
        break;
    }
    case AiStatusMark::emptyCircle:
        painter.setPen(QPen(muted, 1.3));
        painter.drawEllipse(box);
        break;
    case AiStatusMark::dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelper::textMuted.at(0.45).toQColor());
        painter.drawEllipse(centre, 3.0, 3.0);
        break;
    case AiStatusMark::spinner:
        break;
    }
}
