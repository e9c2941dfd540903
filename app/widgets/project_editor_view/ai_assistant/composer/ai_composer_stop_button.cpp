/*
 * Paints a small text button and animates its hover look. Enter and leave events both go through
 * setHovered, which aims one animation at 1 or 0; its steps repaint the widget, and paintEvent
 * blends the rest colours towards the accent by that value. A left-button release inside the
 * widget emits the signal.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_stop_button.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_text_style.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

AiComposerStopButton::AiComposerStopButton(QWidget* parent) : QWidget(parent), m_hover(new QVariantAnimation(this))
{
    setToolTip(QStringLiteral("Stop response"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_hover->setDuration(hoverMs);
    m_hover->setEasingCurve(QEasingCurve::OutCubic);
    // Both ends stay 0 until the first hover; setHovered then sets the real range before each
    // start.
    m_hover->setStartValue(0.0);
    m_hover->setEndValue(0.0);
    connect(m_hover, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AiComposerStopButton::sizeHint() const
{
    // Must be the font paintEvent draws with, or the word no longer fits its pill. A word 25.3 px
    // wide rounds up to 26 and gives a width of 46.
    const QFontMetricsF metrics(aiComposerFont(CustomTextSize::size12(), 600));
    return {qCeil(metrics.horizontalAdvance(QStringLiteral("Stop"))) + 20, 26};
}

void AiComposerStopButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hover->stop();
    // Starts from the value reached so far, so leaving at 0.4 fades from 0.4 to 0 without a jump.
    m_hover->setStartValue(m_hover->currentValue().isValid() ? m_hover->currentValue() : QVariant(0.0));
    m_hover->setEndValue(hovered ? 1.0 : 0.0);
    m_hover->start();
}

void AiComposerStopButton::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void AiComposerStopButton::leaveEvent(QEvent*)
{
    setHovered(false);
}

void AiComposerStopButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the pill before the release emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT pressed();
}

void AiComposerStopButton::paintEvent(QPaintEvent*)
{
    const double t = m_hover->state() == QAbstractAnimation::Running ? m_hover->currentValue().toDouble()
                                                                      : (m_hovered ? 1.0 : 0.0);
    const PaletteColor restFill = ThemeHelper::surface;
    const PaletteColor restBorder = ThemeHelper::outline;
    const PaletteColor fill = restFill.lerpTo(ThemeHelper::primary.at(0.12), t);
    const PaletteColor border = restBorder.lerpTo(ThemeHelper::primary.at(0.45), t);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline whole inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border.toQColor(), 1.0));
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setFont(aiComposerFont(CustomTextSize::size12(), 600));
    painter.setPen(ThemeHelper::primary.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Stop"));
}
