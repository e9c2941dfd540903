/*
 * Switches text selection on or off for the labels below one child widget. showEvent() posts the
 * step that sets m_ready, and from then on apply() gives the labels the state of isSelectable().
 * setSelectionEnabled() and changes among the children run apply() again.
 */
#include "widgets/common/text_input/orvane_selection_area.h"
#include "infra/crash/guarded_scope.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

OrvaneSelectionArea::OrvaneSelectionArea(QWidget* child, bool enabled, QWidget* parent)
    : QWidget(parent), m_child(child), m_enabled(enabled)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    apply();
}

void OrvaneSelectionArea::setSelectionEnabled(bool enabled)
{
    m_enabled = enabled;
    apply();
}

void OrvaneSelectionArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    GuardedScope::post(this, [this] {
        if (m_ready)
            return;
        m_ready = true;
        apply();
    });
}

// ChildAdded can arrive while the child is still being constructed, so the walk over the labels is
// posted and not run here.
bool OrvaneSelectionArea::event(QEvent* event)
{
    // Labels added later follow the area's current state.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded)
        GuardedScope::post(this, [this] { apply(); });
    return QWidget::event(event);
}

void OrvaneSelectionArea::apply()
{
    const Qt::TextInteractionFlags selection = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    for (QLabel* label : findChildren<QLabel*>()) {
        // Clears just the two selection bits, so a label's link flags survive both states.
        Qt::TextInteractionFlags flags = label->textInteractionFlags() & ~selection;
        if (isSelectable())
            flags |= selection;
        if (flags == Qt::TextInteractionFlags())
            flags = Qt::NoTextInteraction;
        label->setTextInteractionFlags(flags);
    }
}
