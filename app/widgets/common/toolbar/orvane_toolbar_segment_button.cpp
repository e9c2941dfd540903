/*
 * Puts padded content on an ink well and fades a background in and out behind it as the pointer
 * comes and goes. setHovered() restarts the fade from the colour now on screen towards
 * targetBackground(), each step of the animation asks for a repaint, and paintEvent() shows the
 * animated colour while the fade runs and the target colour otherwise. The callback is set once,
 * at construction, so the cursor and the connections chosen there hold for the button's whole
 * life.
 */
#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/orvane_tap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

OrvaneToolbarSegmentButton::OrvaneToolbarSegmentButton(QWidget* content, std::function<void()> onTap,
                                                       const QString& tooltip, const QMarginsF& padding,
                                                       QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_fade(new QVariantAnimation(this))
{
    // The padded content on an ink well that fills the button; without a tap
    // the ink well neither reacts nor reports hover.
    auto* padded = new QWidget;
    auto* paddedLayout = new QHBoxLayout(padded);
    paddedLayout->setContentsMargins(int(std::lround(padding.left())), int(std::lround(padding.top())),
                                     int(std::lround(padding.right())), int(std::lround(padding.bottom())));
    paddedLayout->setSpacing(0);
    if (content) {
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        paddedLayout->addWidget(content, 0, Qt::AlignCenter);
    }
    padded->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ink = new OrvaneInkWell(padded);
    m_ink->setBorderRadius(cornerRadius);
    // isInteractive() looks at m_onTap; the parameter onTap has already been moved from and can no
    // longer tell whether a callback was given.
    m_ink->setMouseCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    if (isInteractive()) {
        m_ink->setOnTap([this] { OrvaneTap::run(m_onTap); });
        m_ink->setOnHover([this](bool hovered) { setHovered(hovered); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ink);
    // 34 px high; a cluster squeezed by its toolbar may make it lower.
    setMaximumHeight(buttonHeight);
    // The vertical policy makes the size hint an upper bound, so the layout may shrink the button
    // but not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    setToolTip(tooltip);

    m_fade->setDuration(fadeMs);
    const QColor rest = targetBackground().toQColor();
    // Both ends get the resting colour, so the animation holds valid colours before the first
    // hover.
    m_fade->setStartValue(rest);
    m_fade->setEndValue(rest);
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize OrvaneToolbarSegmentButton::sizeHint() const
{
    // Only the width comes from the layout; buttons with contents of different heights still ask
    // for the same height.
    return {QWidget::sizeHint().width(), buttonHeight};
}

PaletteColor OrvaneToolbarSegmentButton::backgroundColor(bool enabled, bool hovered)
{
    return enabled && hovered ? ThemeHelper::panel.at(0.78) : ThemeHelper::transparent;
}

void OrvaneToolbarSegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Outside a fade the colour is worked out anew, not taken from the end value the animation
    // stored earlier.
    const QColor fill = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().value<QColor>()
                                                                        : targetBackground().toQColor();
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 PaletteColor(fill.rgba()), BorderSide::none());
}

void OrvaneToolbarSegmentButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    // Read before the flag changes and the fade stops, as both alter the answer. If the pointer
    // leaves 75 ms into the 150-ms fade, the way back starts at the half-way colour and the fill
    // does not jump.
    const QColor from = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().value<QColor>()
                                                                        : targetBackground().toQColor();
    m_hovered = hovered;
    // Starting an animation that is still running does nothing, so it is stopped first.
    m_fade->stop();
    m_fade->setStartValue(from);
    m_fade->setEndValue(targetBackground().toQColor());
    m_fade->start();
    update();
}
