/*
 * Draws a row of numbered steps by hand with QPainter, without child widgets. setSteps stores the
 * labels and the index and asks for a repaint; paintEvent then works out the positions afresh from
 * the current width. The size hints, the fixed height set on resize and the painting all ask
 * isWide, so they agree on which of the two layouts is in use. The painting reads the index
 * through currentIndex, not from the field, so an index out of range still marks a real step.
 */
#include "widgets/create_project/create_project_step_rail_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int dotSize = 26;
constexpr int connectorLength = 28;
constexpr int labelGap = 8;
constexpr int stepGap = 10;
constexpr int wideHeight = 34;
constexpr int narrowHeight = 52;

enum class StepState { complete, active, upcoming };

// Draws one step inside box and puts the painter back as it was, so the caller's own font and pen
// survive the call.
void paintDot(QPainter& painter, const QRectF& box, int number, StepState state)
{
    painter.save();
    switch (state) {
    case StepState::complete:
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelper::primary.toQColor());
        break;
    case StepState::active:
        painter.setPen(QPen(ThemeHelper::primary.toQColor(), 2));
        painter.setBrush(ThemeHelper::primary.at(0.14).toQColor());
        break;
    case StepState::upcoming:
        painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1.5));
        painter.setBrush(ThemeHelper::panel.toQColor());
        break;
    }
    // A pen is centred on the outline, so pulling the ellipse in by 1 px keeps the 2 px active
    // ring inside box.
    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    painter.setFont(ThemeHelper::font({12, 600}));
    if (state == StepState::complete) {
        MaterialIcons::paint(&painter, box, QStringLiteral("check"), 16, ThemeHelper::white.toQColor());
    } else {
        // The pen still holds the ring colour here, so the number needs its own.
        painter.setPen((state == StepState::active ? ThemeHelper::text : ThemeHelper::textMuted).toQColor());
        painter.drawText(box, Qt::AlignCenter, QString::number(number));
    }
    painter.restore();
}

void paintConnector(QPainter& painter, QPointF from, QPointF to, bool reached)
{
    painter.save();
    painter.setPen(QPen((reached ? ThemeHelper::primary : ThemeHelper::outline).toQColor(), 2, Qt::SolidLine,
                        Qt::RoundCap));
    painter.drawLine(from, to);
    painter.restore();
}

} // namespace

CreateProjectStepRailWidget::CreateProjectStepRailWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stepRail"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The index is kept as given because currentIndex clamps it on each read: with three labels, 7
// reads as 2, and the last step shows as active, not complete.
void CreateProjectStepRailWidget::setSteps(const QStringList& labels, int currentIndex)
{
    m_labels = labels;
    m_current = currentIndex;
    updateGeometry();
    update();
}

int CreateProjectStepRailWidget::currentIndex() const
{
    // An empty list would make the upper bound -1, below the lower bound of 0.
    if (m_labels.isEmpty())
        return 0;
    return qBound(0, m_current, int(m_labels.size()) - 1);
}

QSize CreateProjectStepRailWidget::sizeHint() const
{
    return QSize(wideLayoutMinWidth, isWide() ? wideHeight : narrowHeight);
}

// The zero width lets a layout squeeze the rail below the wide threshold, where the narrow form
// takes over.
QSize CreateProjectStepRailWidget::minimumSizeHint() const
{
    return QSize(0, isWide() ? wideHeight : narrowHeight);
}

void CreateProjectStepRailWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The height depends on the width alone, so the resize this sets off asks for the same height
    // again and the chain stops.
    setFixedHeight(isWide() ? wideHeight : narrowHeight);
}

void CreateProjectStepRailWidget::paintEvent(QPaintEvent*)
{
    if (m_labels.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = int(m_labels.size());
    const int current = currentIndex();
    auto stateOf = [current](int index) {
        return index < current ? StepState::complete : index == current ? StepState::active : StepState::upcoming;
    };

    if (isWide()) {
        const QFont labelFont = ThemeHelper::font({13, 600});
        const QFontMetrics metrics(labelFont);
        QList<int> stepWidths;
        int total = 0;
        for (const QString& label : m_labels) {
            stepWidths.append(dotSize + labelGap + metrics.horizontalAdvance(label));
            total += stepWidths.last();
        }
        // Connectors shrink when the labels need the room.
        const int joints = count - 1;
        int connector = connectorLength;
        // With four labels, a total of 480 and a width of 600, the full row needs 480 + 3 * 48 =
        // 624, so each connector becomes 120 / 3 - 20 = 20 and the row fills the width exactly.
        if (joints > 0 && total + joints * (connector + 2 * stepGap) > width())
            connector = qMax(8, (width() - total) / joints - 2 * stepGap);
        total += joints * (connector + 2 * stepGap);
        // With connectors at their 8 px floor the row can still be too wide; it then starts at 0
        // and runs past the right edge.
        double x = qMax(0.0, (width() - total) / 2.0);
        const double centreY = height() / 2.0;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                paintConnector(painter, QPointF(x + stepGap, centreY), QPointF(x + stepGap + connector, centreY),
                               i <= current);
                x += connector + 2 * stepGap;
            }
            const QRectF dot(x, centreY - dotSize / 2.0, dotSize, dotSize);
            paintDot(painter, dot, i + 1, stateOf(i));
            painter.setFont(labelFont);
            painter.setPen((stateOf(i) == StepState::upcoming ? ThemeHelper::textMuted : ThemeHelper::text).toQColor());
            painter.drawText(QRectF(x + dotSize + labelGap, 0, stepWidths.at(i) - dotSize - labelGap, height()),
                             Qt::AlignVCenter | Qt::AlignLeft, m_labels.at(i));
            x += stepWidths.at(i);
        }
        return;
    }

    const int rowWidth = count * dotSize + (count - 1) * connectorLength;
    double x = qMax(0.0, (width() - rowWidth) / 2.0);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            paintConnector(painter, QPointF(x + 4, dotSize / 2.0), QPointF(x + connectorLength - 4, dotSize / 2.0), i <= current);
            x += connectorLength;
        }
        paintDot(painter, QRectF(x, 0, dotSize, dotSize), i + 1, stateOf(i));
        x += dotSize;
    }
    painter.setFont(ThemeHelper::font({12, 600}));
    painter.setPen(ThemeHelper::text.toQColor());
    painter.drawText(QRectF(0, dotSize + 6, width(), height() - dotSize - 6), Qt::AlignHCenter | Qt::AlignTop,
                     m_labels.at(current));
}
