#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"

#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/ui/theme/orvane_proxy_style.h"
#include "widgets/common/orvane_tap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

OrvaneToolbarSegmentButton::OrvaneToolbarSegmentButton(QWidget* content, std::function<void()> onTap,
                                                       const QString& tooltip, const QMarginsF& padding,
                                                       QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_fade(new QVariantAnimation(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(std::lround(padding.left())), int(std::lround(padding.top())),
                               int(std::lround(padding.right())), int(std::lround(padding.bottom())));
    layout->setSpacing(0);
    if (content) {
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(content, 0, Qt::AlignCenter);
    }
    // 34 px high; a cluster squeezed by its toolbar may make it lower.
    setMaximumHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setToolTip(tooltip);

    m_fade->setDuration(fadeMs);
    const QColor rest = targetBackground().toQColor();
    m_fade->setStartValue(rest);
    m_fade->setEndValue(rest);
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize OrvaneToolbarSegmentButton::sizeHint() const
{
    return {QWidget::sizeHint().width(), buttonHeight};
}

PaletteColor OrvaneToolbarSegmentButton::backgroundColor(bool enabled, bool hovered)
{
    return enabled && hovered ? ThemeHelper::panel.at(0.78) : ThemeHelper::transparent;
}

void OrvaneToolbarSegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().value<QColor>()
                                                                        : targetBackground().toQColor();
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 PaletteColor(fill.rgba()), BorderSide::none());
}

void OrvaneToolbarSegmentButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (isInteractive()) // a disabled button takes no hover
        setHovered(true);
}

void OrvaneToolbarSegmentButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (isInteractive())
        setHovered(false);
    m_pressed = false;
}

void OrvaneToolbarSegmentButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = OrvaneTap::pressed(event);
}

void OrvaneToolbarSegmentButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = OrvaneTap::released(this, event, m_pressed);
    m_pressed = false;
    if (tap)
        OrvaneTap::run(m_onTap);
}

void OrvaneToolbarSegmentButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    const QColor from = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().value<QColor>()
                                                                        : targetBackground().toQColor();
    m_hovered = hovered;
    m_fade->stop();
    m_fade->setStartValue(from);
    m_fade->setEndValue(targetBackground().toQColor());
    m_fade->start();
    update();
}
