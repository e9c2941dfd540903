#include "widgets/account/account_entrance.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <cstdlib>

namespace {
bool& enabledFlag()
{
    static bool enabled = true;
    return enabled;
}
} // namespace

AccountEntrance::AccountEntrance(QWidget* child, QPoint from, int delayMs, int durationMs, QWidget* parent)
    : QWidget(parent), m_child(child), m_layout(new QHBoxLayout(this)), m_from(from), m_delayMs(delayMs),
      m_durationMs(durationMs)
{
    m_layout->addWidget(child);
    setProgress(1.0);
}

void AccountEntrance::setAnimationsEnabled(bool enabled)
{
    enabledFlag() = enabled;
}

bool AccountEntrance::animationsEnabled()
{
    return enabledFlag();
}

void AccountEntrance::setProgress(double t)
{
    // The slide moves the child inside margins that keep this widget's size.
    const int dx = int(m_from.x() * (1.0 - t));
    const int dy = int(m_from.y() * (1.0 - t));
    const int slackX = std::abs(m_from.x());
    const int slackY = std::abs(m_from.y());
    m_layout->setContentsMargins(slackX + dx, slackY + dy, slackX - dx, slackY - dy);
    if (m_effect)
        m_effect->setOpacity(t);
}

void AccountEntrance::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_played || !animationsEnabled())
        return;
    m_played = true;
    m_effect = new QGraphicsOpacityEffect(m_child);
    m_child->setGraphicsEffect(m_effect);
    setProgress(0.0);

    auto* group = new QSequentialAnimationGroup(this);
    if (m_delayMs > 0)
        group->addPause(m_delayMs);
    auto* animation = new QVariantAnimation(group);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(m_durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setProgress(value.toDouble());
    });
    group->addAnimation(animation);
    connect(group, &QAbstractAnimation::finished, this, [this] {
        setProgress(1.0);
        if (m_effect && m_child->graphicsEffect() == m_effect)
            m_child->setGraphicsEffect(nullptr); // deletes it
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
