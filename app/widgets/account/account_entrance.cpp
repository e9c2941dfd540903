/*
 * Wraps one child widget and plays a single fade and slide when it is first shown. showEvent()
 * puts the child at progress 0 and builds the animation, the first paintEvent() starts it, and
 * each tick goes through setProgress(), which moves the child and sets its opacity. Size queries
 * are passed on to the child, so layouts treat the wrapper much like the child itself.
 */
#include "widgets/account/account_entrance.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <utility>

namespace {
bool& enabledFlag()
{
    static bool enabled = true;
    return enabled;
}
} // namespace

AccountEntrance::AccountEntrance(QWidget* child, QPoint from, int delayMs, int durationMs, QWidget* parent)
    : QWidget(parent), m_child(child), m_from(from), m_delayMs(delayMs), m_durationMs(durationMs)
{
    child->setParent(this);
    setSizePolicy(child->sizePolicy());
    // The child's size hint changes with its fonts; this widget follows it.
    child->installEventFilter(this);
}

void AccountEntrance::setAnimationsEnabled(bool enabled)
{
    enabledFlag() = enabled;
}

bool AccountEntrance::animationsEnabled()
{
    return enabledFlag();
}

// The child's hints within its own fixed limits (a card of fixed width).
QSize AccountEntrance::sizeHint() const
{
    // The maximum is applied last and wins. A child fixed at 448 with a hint of 300 reports 448.
    return m_child->sizeHint().expandedTo(m_child->minimumSize()).boundedTo(m_child->maximumSize());
}

QSize AccountEntrance::minimumSizeHint() const
{
    return m_child->minimumSizeHint().expandedTo(m_child->minimumSize()).boundedTo(m_child->maximumSize());
}

bool AccountEntrance::hasHeightForWidth() const
{
    return m_child->hasHeightForWidth();
}

int AccountEntrance::heightForWidth(int width) const
{
    return m_child->heightForWidth(width);
}

bool AccountEntrance::eventFilter(QObject* watched, QEvent* event)
{
    // A layout request from the child means its hints may have changed, so the parent layout has
    // to ask this widget again.
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void AccountEntrance::place()
{
    // The offset shrinks as progress grows: from x = -40, progress 0.5 gives -20 and progress 1
    // gives 0. The size stays that of this widget throughout.
    const int dx = int(m_from.x() * (1.0 - m_progress));
    const int dy = int(m_from.y() * (1.0 - m_progress));
    m_child->setGeometry(QRect(QPoint(dx, dy), size()));
}

void AccountEntrance::setProgress(double t)
{
    m_progress = t;
    place();
    if (m_effect)
        m_effect->setOpacity(t);
}

void AccountEntrance::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placing by the current progress keeps a resize in mid-slide from making the child jump to
    // its end position.
    place();
}

void AccountEntrance::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // With animations off, m_played stays false and progress keeps its initial 1.0, so the child
    // simply sits in place.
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
        // Removes the effect only if it is still the one installed here, so the child renders
        // directly again once it has arrived.
        if (m_effect && m_child->graphicsEffect() == m_effect)
            m_child->setGraphicsEffect(nullptr); // deletes it
    });
    // The clock starts with the first frame that shows the widget: that frame
    // has the child at opacity 0, which the effect skips without rendering it.
    m_pending = group;
    update();
}

void AccountEntrance::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Clearing m_pending as it is read lets only the first paint start the group; later paints
    // find null. The group deletes itself when it stops.
    if (QPointer<QSequentialAnimationGroup> pending = std::exchange(m_pending, nullptr))
        pending->start(QAbstractAnimation::DeleteWhenStopped);
}
