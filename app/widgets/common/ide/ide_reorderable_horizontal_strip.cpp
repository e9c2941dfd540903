/*
 * Places slots by hand inside a scrolled track and turns mouse events filtered from the items into
 * scrolling and reordering. A left press records the slot, the first move starts the drag, later
 * moves update m_dragX and lay the slots out again, and the release ends it. m_slots keeps its
 * order during the drag and after the drop: the new order shows just in the layout until the owner
 * handles the callback and calls setItems(). m_dragIndex is -1 while no press is followed, and
 * m_dragStarted tells a drag from a mere press.
 */
#include "widgets/common/ide/ide_reorderable_horizontal_strip.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/orvane_scroll_edge_fade.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

// One item with its right padding; paints the lifted tile while dragged.
class IdeReorderableHorizontalStrip::Slot final : public QWidget {
public:
    Slot(QWidget* item, QString key, QWidget* parent) : QWidget(parent), m_item(item), m_key(std::move(key))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(item);
    }
    QWidget* item() const { return m_item; }
    const QString& key() const { return m_key; }
    void setRightPadding(int padding)
    {
        m_padding = padding;
        layout()->setContentsMargins(0, 0, padding, 0);
    }
    int itemWidth() const { return qMax(0, m_item->sizeHint().width()); }
    int itemHeight() const { return qMax(0, m_item->sizeHint().height()); }

    void setLifted(bool lifted)
    {
        if (lifted == m_lifted)
            return;
        m_lifted = lifted;
        if (!lifted) {
            // The animation goes first, because its handler holds a bare pointer to the shadow
            // that setGraphicsEffect(nullptr) deletes.
            delete m_animation;
            setGraphicsEffect(nullptr);
            update();
            return;
        }
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setColor(ThemeHelper::black.at(0.5).toQColor());
        shadow->setOffset(0, 1);
        shadow->setBlurRadius(0);
        setGraphicsEffect(shadow);
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(liftedElevation);
        m_animation->setDuration(200);
        // Blur is twice the elevation and the offset half of it, so the final 4 gives a blur of 8
        // and a drop of 2 px.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [shadow](const QVariant& elevation) {
            shadow->setBlurRadius(elevation.toDouble() * 2.0);
            shadow->setOffset(0, elevation.toDouble() / 2.0);
        });
        m_animation->start();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_lifted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        // The tile covers the item without its right padding, so the gap to the next item stays
        // bare.
        tile.addRoundedRect(QRectF(0, 0, itemWidth(), height()), ThemeHelper::radius, ThemeHelper::radius);
        painter.fillPath(tile, ThemeHelper::panel.toQColor());
    }

private:
    QWidget* m_item;
    QString m_key;
    int m_padding = 0;
    bool m_lifted = false;
    QPointer<QVariantAnimation> m_animation;
};

// The scrolled content; its slots are placed by the strip.
class IdeReorderableHorizontalStrip::Track final : public QWidget {
public:
    using QWidget::QWidget;
};

IdeReorderableHorizontalStrip::IdeReorderableHorizontalStrip(QWidget* parent)
    : QWidget(parent), m_area(new QScrollArea(this)), m_track(new Track)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The track keeps the size layoutSlots() gives it; fitted to the viewport it would leave
    // nothing to scroll.
    m_area->setWidgetResizable(false);
    m_area->setWidget(m_track);
    m_area->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the track's background filling on.
    m_track->setAutoFillBackground(false);
    m_fade = new OrvaneScrollEdgeFade(m_area, Qt::Horizontal, fadeExtent);
    m_fade->setContentKey(0);
    m_area->viewport()->installEventFilter(this);
    connect(m_area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateOverflowButtons(); });
    connect(m_area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateOverflowButtons(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateMask();
}

void IdeReorderableHorizontalStrip::setOverflowButtons(bool shown)
{
    if (shown == (m_back != nullptr))
        return;
    if (!shown) {
        delete std::exchange(m_back, nullptr);
        delete std::exchange(m_forward, nullptr);
        return;
    }
    const auto arrow = [this](const QString& icon, const QString& tooltip, int direction) {
        auto* button = new QToolButton(this);
        button->setObjectName(direction < 0 ? QStringLiteral("strip-scroll-back") : QStringLiteral("strip-scroll-forward"));
        button->setToolTip(tooltip);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(MaterialIcons::icon(icon, 18, ThemeHelper::textSecondary.toQColor()));
        button->setIconSize(QSize(18, 18));
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }"
                                             "QToolButton:hover { background: %2; }")
                                  .arg(ThemeHelper::panel.css(), ThemeHelper::hoverFill.css()));
        connect(button, &QToolButton::clicked, this, [this, direction] {
            // A 300-px viewport gives steps of 210 px, so part of the previous view stays in
            // sight; the minimum of 1 keeps the step from rounding to nothing.
            scrollBy(direction * qMax(1, qRound(m_area->viewport()->width() * overflowStep)));
        });
        return button;
    };
    m_back = arrow(QStringLiteral("chevron_left"), QStringLiteral("Show earlier tabs"), -1);
    m_forward = arrow(QStringLiteral("chevron_right"), QStringLiteral("Show later tabs"), 1);
    updateOverflowButtons();
}

void IdeReorderableHorizontalStrip::scrollBy(int pixels)
{
    QScrollBar* bar = m_area->horizontalScrollBar();
    // QScrollBar clamps the value to its range, so callers may overshoot; a real change reaches
    // updateOverflowButtons() through valueChanged.
    bar->setValue(bar->value() + pixels);
}

void IdeReorderableHorizontalStrip::updateOverflowButtons()
{
    if (!m_back)
        return;
    const QScrollBar* bar = m_area->horizontalScrollBar();
    // Each arrow is two thirds as wide as it is high, 18 by 28 at the fallback height. When
    // everything fits, the bar's minimum and maximum coincide and both arrows are hidden.
    const int side = height() > 0 ? height() : 28;
    m_back->setGeometry(0, 0, side * 2 / 3, side);
    m_forward->setGeometry(width() - side * 2 / 3, 0, side * 2 / 3, side);
    m_back->setVisible(bar->value() > bar->minimum());
    m_forward->setVisible(bar->value() < bar->maximum());
    m_back->raise();
    m_forward->raise();
}

IdeReorderableHorizontalStrip::~IdeReorderableHorizontalStrip() = default;

QScrollBar* IdeReorderableHorizontalStrip::scrollBar() const
{
    return m_area->horizontalScrollBar();
}

// Indexes follow m_slots, so during a drag they still mean the order before it; one out of range
// gives null.
QWidget* IdeReorderableHorizontalStrip::itemAt(int index) const
{
    return index >= 0 && index < m_slots.size() ? m_slots[index]->item() : nullptr;
}

QString IdeReorderableHorizontalStrip::keyAt(int index) const
{
    return index >= 0 && index < m_slots.size() ? m_slots[index]->key() : QString();
}

void IdeReorderableHorizontalStrip::setItems(int itemCount, KeyForIndex keyForIndex, ItemBuilder itemBuilder)
{
    // Comes before the deletion, as ending a drag still reads the slots; passing false drops the
    // move unreported.
    endDrag(false);
    qDeleteAll(m_slots);
    m_slots.clear();
    for (int i = 0; i < itemCount; ++i) {
        QWidget* item = itemBuilder ? itemBuilder(i) : nullptr;
        if (!item)
            item = new QWidget;
        auto* slot = new Slot(item, keyForIndex ? keyForIndex(i) : QString::number(i), m_track);
        slot->installEventFilter(this);
        // Includes the item itself, now a child of the slot. Widgets added to an item after this
        // point are not filtered, so a press they accept cannot start a drag.
        for (QWidget* inner : slot->findChildren<QWidget*>())
            inner->installEventFilter(this);
        slot->show();
        m_slots.append(slot);
    }
    layoutSlots();
    m_fade->setContentKey(itemCount);
}

void IdeReorderableHorizontalStrip::setSpacing(double spacing)
{
    m_spacing = spacing;
    layoutSlots();
}

void IdeReorderableHorizontalStrip::setBorderRadius(std::optional<double> radius)
{
    m_borderRadius = radius;
    updateMask();
}

void IdeReorderableHorizontalStrip::updateMask()
{
    const double radius = m_borderRadius.value_or(ThemeHelper::radius);
    if (radius <= 0.0 || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void IdeReorderableHorizontalStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
    layoutSlots();
    updateOverflowButtons();
}

// Places the slots from their items' size hints and sets the track, the area and the strip to the
// height of the tallest item. The fixed height can trigger resizeEvent() and so this method again;
// the repeat arrives at the same height, so it ends there.
void IdeReorderableHorizontalStrip::layoutSlots()
{
    const int spacing = qRound(m_spacing);
    int height = 0;
    for (const Slot* slot : std::as_const(m_slots))
        height = qMax(height, slot->itemHeight());
    // The order the slots show in: while dragging, the dragged one moves to
    // its target and follows the pointer.
    QList<Slot*> order = m_slots;
    const int target = isDragging() ? targetIndex() : -1;
    if (target >= 0)
        order.move(m_dragIndex, target);
    int x = 0;
    for (int i = 0; i < order.size(); ++i) {
        Slot* slot = order[i];
        const int padding = i + 1 < order.size() ? spacing : 0;
        slot->setRightPadding(padding);
        const int width = slot->itemWidth() + padding;
        if (!(isDragging() && slot == m_slots[m_dragIndex]))
            slot->setGeometry(x, 0, width, height);
        // Counts the dragged slot's width as well, which leaves the gap at its target open.
        x += width;
    }
    if (isDragging()) {
        Slot* dragged = m_slots[m_dragIndex];
        dragged->setGeometry(qRound(m_dragX), 0, dragged->itemWidth() + dragged->layout()->contentsMargins().right(), height);
        dragged->raise();
    }
    m_track->resize(qMax(x, 0), height);
    m_area->setFixedHeight(height);
    setFixedHeight(height);
}

// Needs a valid m_dragIndex. The dragged slot is not counted, so the result is its index in the
// list after the move. With three 100-px items 4 px apart and the first dragged to x 110, its
// middle is 160: the second's middle, 154, is passed and the third's, 258, is not, so the result
// is 1. Using the places from before the drag, not the live layout, keeps the answer steady while
// the others make room.
int IdeReorderableHorizontalStrip::targetIndex() const
{
    // The dragged item goes after every other item whose middle, where it
    // stood before the drag, lies left of the dragged item's middle.
    const Slot* dragged = m_slots[m_dragIndex];
    const double middle = m_dragX + dragged->itemWidth() / 2.0;
    int index = 0;
    double x = 0.0;
    for (int i = 0; i < m_slots.size(); ++i) {
        const double width = m_slots[i]->itemWidth();
        if (i != m_dragIndex && x + width / 2.0 < middle)
            ++index;
        x += width + m_spacing;
    }
    return index;
}

// Climbs from the watched widget to the slot around it, so a press on a nested label or button
// still finds its item. The viewport lies in no slot and gives -1.
int IdeReorderableHorizontalStrip::slotIndexOf(QObject* watched) const
{
    for (QObject* object = watched; object && object != m_track; object = object->parent()) {
        // Compared as objects: the chain holds widgets that are no Slot, and
        // casting those down would be undefined even just to compare.
        for (int index = 0; index < m_slots.size(); ++index)
            if (static_cast<QObject*>(m_slots[index]) == object)
                return index;
    }
    return -1;
}

bool IdeReorderableHorizontalStrip::eventFilter(QObject* watched, QEvent* event)
{
    // startDrag() sends the item a release of its own; without this pass-through the release case
    // below would take it for the drop, as m_dragStarted is already set.
    if (m_endingItemPress)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Wheel) {
        // The strip scrolls only sideways: an up-and-down wheel moves it too.
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        // The axis with the larger movement wins, the vertical one on a tie.
        const int steps = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
        if (steps == 0)
            return false;
        // A wheel notch of 120 becomes -60 px, so turning the wheel up shows earlier items.
        scrollBy(-steps / 2);
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press the inner widget ignores is offered to its parents, which are filtered too; the
        // index check keeps the first, innermost widget as the pressed one.
        if (mouse->button() != Qt::LeftButton || m_dragIndex >= 0)
            break;
        const int index = slotIndexOf(watched);
        if (index < 0)
            break;
        m_dragIndex = index;
        m_dragStarted = false;
        // Track coordinates move with the content, so the drag stays right when the strip scrolls
        // under the pointer.
        m_pressTrackPosition = m_track->mapFromGlobal(mouse->globalPosition());
        m_pressedWidget = qobject_cast<QWidget*>(watched);
        break; // the item still sees its press (it may be a tab that taps)
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_dragIndex < 0 || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPointF position = m_track->mapFromGlobal(mouse->globalPosition());
        if (!m_dragStarted) {
            if (position == m_pressTrackPosition)
                break;
            startDrag();
        }
        moveDrag(position);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_dragIndex < 0)
            break;
        // No movement came, so this was a click: the item gets its release and can tap.
        if (!m_dragStarted) {
            m_dragIndex = -1;
            break;
        }
        endDrag(true);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void IdeReorderableHorizontalStrip::startDrag()
{
    m_dragStarted = true;
    Slot* slot = m_slots[m_dragIndex];
    m_dragStartX = slot->x();
    m_dragX = m_dragStartX;
    // The drag takes the gesture over: the pressed item gets a release away
    // from itself, so it ends its press without a tap.
    if (m_pressedWidget) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        m_endingItemPress = true;
        QCoreApplication::sendEvent(m_pressedWidget, &release);
        m_endingItemPress = false;
    }
    slot->setLifted(true);
}

void IdeReorderableHorizontalStrip::moveDrag(const QPointF& trackPosition)
{
    const Slot* slot = m_slots[m_dragIndex];
    const double maxX = qMax(0, m_track->width() - slot->itemWidth());
    // A slot that began at 104 and was pressed at track x 120 goes to 154 when the pointer reaches
    // 170; the bounds keep it inside the track.
    m_dragX = qBound(0.0, m_dragStartX + trackPosition.x() - m_pressTrackPosition.x(), maxX);
    layoutSlots();
    // Keep the item in view while it is dragged past an edge.
    m_area->ensureVisible(qRound(m_dragX + slot->itemWidth() / 2.0), 0, slot->itemWidth() / 2, 0);
}

void IdeReorderableHorizontalStrip::endDrag(bool drop)
{
    if (m_dragIndex < 0)
        return;
    const int oldIndex = m_dragIndex;
    const bool started = m_dragStarted;
    // Has to be read before the reset below, because targetIndex() looks up the slot at
    // m_dragIndex.
    const int newIndex = started ? targetIndex() : oldIndex;
    if (started && oldIndex < m_slots.size())
        m_slots[oldIndex]->setLifted(false);
    m_dragIndex = -1;
    m_dragStarted = false;
    // With the drag cleared, the slots return to the order of m_slots until the owner rebuilds
    // them.
    layoutSlots();
    // Reported once the drop's event is done with, as the owner rebuilds the
    // items (deleting the one that got the release).
    if (drop && started && newIndex != oldIndex && m_onReorder) {
        GuardedScope::post(this, [this, oldIndex, newIndex] {
            if (m_onReorder)
                m_onReorder(oldIndex, newIndex);
        });
    }
}
