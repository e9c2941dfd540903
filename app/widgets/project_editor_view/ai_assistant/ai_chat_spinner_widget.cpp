/*
 * Paints a three-quarter arc whose start angle is driven by an endless animation: each animation
 * value is stored in m_angle and requests a repaint. Show and hide events start and stop the
 * animation, so a hidden spinner causes no timer work.
 */
#include "widgets/project_editor_view/ai_assistant/ai_chat_spinner_widget.h"

#include "infra/theme_helper/theme_helper.h"

#include <QPainter>
#include <QVariantAnimation>

AiChatSpinnerWidget::AiChatSpinnerWidget(int size, double inset, double stroke, const QColor& color, QWidget* parent)
    : QWidget(parent), m_inset(inset), m_stroke(stroke), m_color(color), m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

void AiChatSpinnerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void AiChatSpinnerWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void AiChatSpinnerWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // A pen paints centred on its path, so half the stroke is added: 1 + 1.6 / 2 = 1.8 keeps the
    // row loader's outer edge 1 pixel inside.
    const double edge = m_inset + m_stroke / 2;
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; the minus makes it turn
    // clockwise.
    p.drawArc(QRectF(rect()).adjusted(edge, edge, -edge, -edge), int(-m_angle * 16), 270 * 16);
}

namespace {

QColor rowLoaderColor()
{
    QColor color = ThemeHelper::textSecondary.toQColor();
    color.setAlphaF(0.65f);
    return color;
}

} // namespace

AiStableChatRowLoader::AiStableChatRowLoader(QWidget* parent) : AiChatSpinnerWidget(14, 1, 1.6, rowLoaderColor(), parent)
{
}
